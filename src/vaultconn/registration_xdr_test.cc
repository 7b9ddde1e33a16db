// The codec of remote procedure 42009: texts, the parameter and the reply,
// and the simulated vault's reading of what it writes.
#include "vaultconn/registration_xdr.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vault/simvault.h"

namespace {

using namespace RegistrationInterfaceXDR;

// Builds the four big-endian bytes that are the XDR form of an unsigned int: Word(4) is three zero
// bytes followed by 4.
std::string Word(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// Each case states what the decode leaves unread. "one over" consumes only its length word and
// leaves all RPC_MAX_MESSAGE + 1 payload bytes. "huge" has nothing after its length. "no length"
// cannot read a word from two bytes and leaves both.
TEST(RegistrationXdr, TextLengthBoundAndEmbeddedNul) {
  struct Case {
    const char* what;
    std::string data;
    bool ok;
    std::string text;
    size_t left;  // bytes the decode leaves unread
  } cases[] = {
      {"nul cuts", Word(4) + std::string("ab\0c", 4), true, "ab", 0},
      {"empty", Word(0) + "x", true, "", 1},
      {"at the limit", Word(RPC_MAX_MESSAGE) + std::string(RPC_MAX_MESSAGE, 'z'), true,
       std::string(RPC_MAX_MESSAGE, 'z'), 0},
      // Refused before any byte of it is read.
      {"one over", Word(RPC_MAX_MESSAGE + 1) + std::string(RPC_MAX_MESSAGE + 1, 'z'), false, "",
       RPC_MAX_MESSAGE + 1},
      {"huge", Word(0xffffffffu), false, "", 0},
      {"short", Word(5) + "abc", false, "", 0},
      {"no length", "ab", false, "", 2},
  };
  for (const Case& c : cases) {
    xdr stream = xdr::Decoder(c.data);
    // A starting value that a successful decode must replace.
    std::string text = "old";
    EXPECT_EQ(xdr_string(&stream, &text), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(text, c.text) << c.what;
    }
    // How much of a truncated payload the stream consumes is not fixed by the codec, so the
    // "short" case skips the remainder check.
    if (c.what != std::string("short")) {
      EXPECT_EQ(stream.Remaining(), c.left) << c.what;
    }
  }
  // A stream that is neither encoding nor decoding, for which xdr_string answers false.
  xdr freeing;
  freeing.x_op = XDR_FREE;
  std::string text = "x";
  EXPECT_FALSE(xdr_string(&freeing, &text));
}

TEST(RegistrationXdr, ParameterRoundTripThroughTheVaultsDecoder) {
  TaskInfo_t task{"tid", "vid", "cid2", "Daily job"};
  ValidateTaskParam param("guid", "cid", task);
  xdr enc = xdr::Encoder();
  // The procedure and call words come first because the simulated vault's DecodeRequest reads a
  // request that way. Our own decoder later skips these 8 bytes.
  uint32_t procedure = kValidateTaskProcedure, call = 9;
  ASSERT_TRUE(xdr_u_int(&enc, &procedure) && xdr_u_int(&enc, &call));
  ASSERT_TRUE(ValidateTaskParam::xdr_ValidateTaskParam(&enc, &param));

  vaultsim::Request request;
  bool known = false;
  ASSERT_TRUE(vaultsim::DecodeRequest(enc.Buffer(), &request, &known));
  EXPECT_EQ(request.procedure, 42009u);
  ASSERT_EQ(request.args.size(), 6u);
  const char* expected[] = {"guid", "cid", "tid", "vid", "cid2", "Daily job"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(request.Text(i), expected[i]);

  // And back through our own decoder.
  xdr dec = xdr::Decoder(enc.Buffer().substr(8));
  TaskInfo_t read;
  ValidateTaskParam back("", "", read);
  ASSERT_TRUE(ValidateTaskParam::xdr_ValidateTaskParam(&dec, &back));
  EXPECT_EQ(back.vaultGuid, "guid");
  EXPECT_EQ(back.computerId, "cid");
  EXPECT_EQ(read.m_taskName, "Daily job");
  EXPECT_EQ(dec.Remaining(), 0u);
  // Cut anywhere, the decode fails without reading past the end.
  for (size_t n = 0; n + 8 < enc.Buffer().size(); ++n) {
    // n runs from 0 to the argument length minus one, so every prefix lacks at least the last byte
    // of the final text.
    xdr cut = xdr::Decoder(enc.Buffer().substr(8, n));
    TaskInfo_t t;
    ValidateTaskParam p("", "", t);
    EXPECT_FALSE(ValidateTaskParam::xdr_ValidateTaskParam(&cut, &p)) << n;
  }
}

TEST(RegistrationXdr, Reply) {
  // -5 goes out as its two's-complement word, 0xfffffffb, and must read back as -5.
  for (int32_t value : {0, 1, -5}) {
    xdr enc = xdr::Encoder();
    ValidateTaskReply out{value};
    ASSERT_TRUE(ValidateTaskReply::xdr_ValidateTaskReply(&enc, &out));
    EXPECT_EQ(enc.Buffer(), Word(static_cast<uint32_t>(value)));
    xdr dec = xdr::Decoder(enc.Buffer());
    ValidateTaskReply in;
    ASSERT_TRUE(DecodeValidateTaskReply(&dec, &in));
    EXPECT_EQ(in.valid, value);
  }
  // Three bytes cannot hold one int32.
  xdr shortReply = xdr::Decoder("abc");
  ValidateTaskReply in;
  EXPECT_FALSE(ValidateTaskReply::xdr_ValidateTaskReply(&shortReply, &in));
}

}  // namespace
