// The catalog formats: completeness as the verifying entry points enforce it,
// and the wire form where other components depend on its exact bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CatalogDocumentIndexData.pb.h"
#include "SafesetMetadata.pb.h"
#include "StreamsManifest.pb.h"
#include "readers.h"

namespace {

using google::protobuf::Message;

// Required fields count as set even at zero, so three zeros make an Internal complete;
// ExplicitZeroInARequiredFieldIsWritten shows those zeros go on the wire.
void fillInternal(CatalogDocumentIndexEntryData_Internal* in) {
  in->set_check_sum(0);
  in->set_document_id_marker_offset(0);
  in->set_document_size(0);
}

// Sets all four version fields, so the result is complete; cases clear one field to make it
// incomplete.
void fillVersion(catalog_protobuf::AgentVersion* v) {
  v->set_major_version(8);
  v->set_minor_version(1);
  v->set_patch_level(0);
  v->set_build_number(42);
}

// complete is both the expected IsInitialized result and whether the verifying ParseFromString
// accepts the bytes.
struct Case {
  const char* what;
  std::function<std::unique_ptr<Message>()> make;
  bool complete;
};

// Wraps a fill function in a factory, so each use starts from a fresh message of type M, returned
// through the Message base.
template <class M>
std::function<std::unique_ptr<Message>()> build(std::function<void(M&)> fill) {
  return [fill] {
    auto m = std::make_unique<M>();
    fill(*m);
    return m;
  };
}

using Entry = CatalogDocumentIndexEntryData;
using Index = CatalogDocumentIndexData;
using Meta = catalog_protobuf::SafesetMetadata;
using Version = catalog_protobuf::AgentVersion;
using Stream = streams_protobuf::Stream;
using File = streams_protobuf::File;
using Manifest = streams_protobuf::Manifest;

// Completeness follows the presence of required fields, nested: an incomplete Info, Internal,
// stream or agent version makes its holder incomplete too, while empty repeated fields and an
// empty index or manifest stay complete.
const Case kCases[] = {
    {"info with key and value", build<Entry::Info>([](auto& m) { m.set_key("k"); m.set_value(""); }), true},
    {"info without value", build<Entry::Info>([](auto& m) { m.set_key("k"); }), false},
    {"info without key", build<Entry::Info>([](auto& m) { m.set_value("v"); }), false},
    {"internal with zeros set", build<Entry::Internal>([](auto& m) { fillInternal(&m); }), true},
    {"internal without size", build<Entry::Internal>([](auto& m) {
       // document_size is left unset, so this Internal is incomplete although its other fields are
       // set.
       m.set_check_sum(1);
       m.set_document_id_marker_offset(2);
     }), false},
    {"entry with only internal", build<Entry>([](auto& m) { fillInternal(m.mutable_internal()); }), true},
    {"entry without internal", build<Entry>([](auto& m) { m.set_name("n"); m.set_owner("o"); }), false},
    {"entry with an incomplete internal", build<Entry>([](auto& m) { m.mutable_internal()->set_check_sum(1); }), false},
    {"entry with an info lacking value", build<Entry>([](auto& m) {
       fillInternal(m.mutable_internal());
       // The info has a key but no value, which makes the otherwise complete entry incomplete.
       m.add_info()->set_key("k");
     }), false},
    {"empty index", build<Index>([](auto&) {}), true},
    {"index of complete entries", build<Index>([](auto& m) {
       fillInternal(m.add_entry()->mutable_internal());
       auto* e = m.add_entry();
       e->set_name("doc");
       fillInternal(e->mutable_internal());
       auto* i = e->add_info();
       i->set_key("k");
       i->set_value("v");
     }), true},
    {"index holding an incomplete entry", build<Index>([](auto& m) {
       fillInternal(m.add_entry()->mutable_internal());
       m.add_entry()->set_name("no internal");
     }), false},
    {"agent version complete", build<Version>([](auto& m) { fillVersion(&m); }), true},
    {"agent version without build number", build<Version>([](auto& m) {
       m.set_major_version(1);
       m.set_minor_version(2);
       m.set_patch_level(3);
     }), false},
    {"metadata without tags", build<Meta>([](auto& m) { fillVersion(m.mutable_agent_version()); }), true},
    {"metadata without agent version", build<Meta>([](auto& m) { m.add_tags("t"); }), false},
    {"metadata with an incomplete version", build<Meta>([](auto& m) {
       fillVersion(m.mutable_agent_version());
       // Clearing one field after fillVersion makes the nested version, and so the metadata,
       // incomplete.
       m.mutable_agent_version()->clear_build_number();
     }), false},
    {"stream complete", build<Stream>([](auto& m) { m.set_name("s"); m.set_type(0); m.set_length(0); }), true},
    {"stream without length", build<Stream>([](auto& m) { m.set_name("s"); m.set_type(1); }), false},
    {"stream without name", build<Stream>([](auto& m) { m.set_type(1); m.set_length(1); }), false},
    {"file with a name and no streams", build<File>([](auto& m) { m.set_name("f"); }), true},
    {"file without name", build<File>([](auto&) {}), false},
    {"file with an incomplete stream", build<File>([](auto& m) { m.set_name("f"); m.add_stream()->set_name("s"); }), false},
    {"empty manifest", build<Manifest>([](auto&) {}), true},
    {"manifest holding an incomplete file", build<Manifest>([](auto& m) { m.add_file(); }), false},
};

TEST(CatalogFormats, CompletenessIsWhatVerifyingParseEnforces) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // c.make() builds a new message each time, so no case sees another's state.
    auto m = c.make();
    EXPECT_EQ(m->IsInitialized(), c.complete);
    std::string bytes;
    auto back = std::unique_ptr<Message>(m->New());
    // The partial form writes bytes whether or not the message is complete, so incomplete cases
    // also have bytes to parse.
    ASSERT_TRUE(m->SerializePartialToString(&bytes));
    // The verifying parse is expected to accept only the complete cases.
    EXPECT_EQ(back->ParseFromString(bytes), c.complete);
    if (c.complete) {
      // A complete message read back writes the same bytes, so no field is reordered or lost.
      EXPECT_EQ(back->SerializeAsString(), bytes);
    }
    // The partial entry points accept what is incomplete and keep it as it was.
    ASSERT_TRUE(back->ParsePartialFromString(bytes));
    // back still holds the result of the verifying parse; ParsePartialFromString replaces it, and
    // writing it again must give the input bytes.
    EXPECT_EQ(back->SerializePartialAsString(), bytes);
  }
}

TEST(CatalogFormats, EmptyIndexAndManifestAreZeroBytes) {
  // No field set means nothing to write, and parsing nothing gives a complete empty index.
  EXPECT_EQ(Index().SerializeAsString(), "");
  EXPECT_EQ(Manifest().SerializeAsString(), "");
  Index index;
  ASSERT_TRUE(index.ParseFromString(""));
  EXPECT_TRUE(index.IsInitialized());
}

TEST(CatalogFormats, ExplicitZeroInARequiredFieldIsWritten) {
  // Unlike a field left unset, a required field set to zero is written, tag and value each.
  Entry::Internal in;
  fillInternal(&in);
  // Three one-byte tags, each with a one-byte zero.
  EXPECT_EQ(in.SerializeAsString(), std::string("\x08\x00\x10\x00\x18\x00", 6));
}

TEST(CatalogFormats, TagsOfFieldsTenToFortyTakeOneOrTwoBytes) {
  // A varint tag holds the field number shifted left three bits plus the wire type, so field
  // numbers up to 15 fit one byte and 16 to 2047 take two.
  Version v;
  v.set_major_version(1);
  // major_version's tag takes one byte, plus one for the value 1.
  EXPECT_EQ(v.ByteSizeLong(), 1u + 1u);
  for (auto set : {&Version::set_minor_version, &Version::set_patch_level, &Version::set_build_number}) {
    Version w;
    (w.*set)(1);
    // Each of these fields takes a two-byte tag, so one value byte gives three.
    EXPECT_EQ(w.ByteSizeLong(), 2u + 1u);
  }
  Meta meta;
  meta.add_tags("ab");
  // tags is field 20 (checked below): two tag bytes, one length byte and the two bytes of "ab".
  EXPECT_EQ(meta.ByteSizeLong(), 2u + 1u + 2u);
}

TEST(CatalogFormats, NegativeInt32TakesTenBytes) {
  Version v;
  // An int32 of -1 is written sign-extended to 64 bits, which as a varint takes ten bytes after
  // the one-byte tag.
  v.set_major_version(-1);
  EXPECT_EQ(v.ByteSizeLong(), 1u + 10u);
  Version back;
  ASSERT_TRUE(back.ParsePartialFromString(v.SerializePartialAsString()));
  // The read-back value is still -1, so parsing undoes the extension.
  EXPECT_EQ(back.major_version(), -1);
}

TEST(CatalogFormats, LengthAboveTwoToTheThirtyOneSurvives) {
  Stream s;
  s.set_name("data");
  s.set_type(3);
  // 2^31 + 5 = 2147483653 does not fit an int32; the test shows the length field carries it whole.
  s.set_length((int64_t{1} << 31) + 5);
  Manifest m;
  auto* f = m.add_file();
  f->set_name("/a");
  *f->add_stream() = s;
  // Both copy forms yield an independent stream, so changing stream 1 below leaves stream 0 at
  // 2^31 + 5.
  f->add_stream()->CopyFrom(s);
  // INT64_MAX checks the top of the range.
  f->mutable_stream(1)->set_length(INT64_MAX);
  Manifest back;
  ASSERT_TRUE(back.ParseFromString(m.SerializeAsString()));
  EXPECT_EQ(back.file(0).stream(0).length(), (int64_t{1} << 31) + 5);
  EXPECT_EQ(back.file(0).stream(1).length(), INT64_MAX);
}

TEST(CatalogFormats, UnknownFieldsAreKeptAndWrittenAgain) {
  Version v;
  fillVersion(&v);
  // Field 50 as varint 7, field 60 as a length-delimited "xy", field 5 fixed32.
  const std::string extra("\x90\x03\x07\xe2\x03\x02xy\x2d\x01\x02\x03\x04", 13);
  // The unknown fields are appended after the known ones; ParseFromString keeps them and
  // SerializeAsString writes them back in the same place, byte for byte.
  const std::string bytes = v.SerializeAsString() + extra;
  Version back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.SerializeAsString(), bytes);

  Index index;
  fillInternal(index.add_entry()->mutable_internal());
  // The same holds for an unknown field at the index's top level, next to its repeated entries.
  const std::string indexBytes = index.SerializeAsString() + std::string("\x10\x05", 2);
  Index indexBack;
  ASSERT_TRUE(indexBack.ParseFromString(indexBytes));
  EXPECT_EQ(indexBack.SerializeAsString(), indexBytes);
}

TEST(CatalogFormats, RepeatedElementsKeepTheirOrder) {
  Meta meta;
  fillVersion(meta.mutable_agent_version());
  // Added out of alphabetical order, so a sort on either side would show.
  for (const char* t : {"c", "a", "b"}) meta.add_tags(t);
  Meta back;
  ASSERT_TRUE(back.ParseFromString(meta.SerializeAsString()));
  ASSERT_EQ(back.tags_size(), 3);
  // Concatenating the three tags checks their order in one comparison.
  EXPECT_EQ(back.tags(0) + back.tags(1) + back.tags(2), "cab");
}

TEST(CatalogFormats, ClassesCarryReflectionUnderTheirNames) {
  // Nested messages are named Outer.Inner; these index names have no package prefix, while the
  // metadata and manifest classes carry their packages.
  EXPECT_EQ(Entry::Info::descriptor()->full_name(), "CatalogDocumentIndexEntryData.Info");
  EXPECT_EQ(Entry::Internal::descriptor()->full_name(), "CatalogDocumentIndexEntryData.Internal");
  EXPECT_EQ(Meta::descriptor()->full_name(), "catalog_protobuf.SafesetMetadata");
  EXPECT_EQ(Manifest::descriptor()->full_name(), "streams_protobuf.Manifest");
  EXPECT_EQ(Meta::descriptor()->file()->name(), "SafesetMetadata.proto");
  // Field number 20 is what the two-byte tag in TagsOfFieldsTenToFortyTakeOneOrTwoBytes rests on.
  EXPECT_EQ(Meta::descriptor()->FindFieldByName("tags")->number(), 20);
}

// The bounded readers: a message only from input within the cap, parsed
// whole and complete; anything else leaves the message empty.
TEST(CatalogFormats, ReadersTakeOnlyCompleteInputWithinTheCap) {
  // Each message is built complete; its bytes serve as the valid inputs below.
  Index index;
  fillInternal(index.add_entry()->mutable_internal());
  index.mutable_entry(0)->set_name("doc");
  const std::string indexBytes = index.SerializeAsString();
  Meta meta;
  fillVersion(meta.mutable_agent_version());
  meta.add_tags("t");
  const std::string metaBytes = meta.SerializeAsString();
  Manifest manifest;
  manifest.add_file()->set_name("/a");
  const std::string manifestBytes = manifest.SerializeAsString();

  using Read = std::function<bool(const std::string&, size_t, std::string*)>;
  // Reads with one reader; the message read is written out again.
  auto with = [](auto reader, auto message) -> Read {
    // The lambda is mutable and owns its copy of a filled message, so a refusal shows whether the
    // reader cleared what was already there, and later calls through the same Read see what
    // earlier ones left.
    return [reader, message](const std::string& bytes, size_t cap, std::string* back) mutable {
      const bool read = reader(bytes.data(), bytes.size(), &message, cap);
      *back = message.SerializePartialAsString();
      return read;
    };
  };
  const Read readIndex = with(catalogformats::ReadCatalogIndex, Index(index));
  const Read readMeta = with(catalogformats::ReadSafesetMetadata, Meta(meta));
  const Read readManifest = with(catalogformats::ReadStreamsManifest, Manifest(manifest));
  // The readers' own cap; the cases that pass a smaller cap test the bound itself.
  const size_t cap = catalogformats::kMaxInputBytes;
  struct ReadCase {
    const char* what;
    // A reference to the Read objects above, which outlive the loop.
    const Read& read;
    std::string bytes;
    size_t cap;
    bool read_;
  } cases[] = {
      {"complete index", readIndex, indexBytes, cap, true},
      {"index exactly at the cap", readIndex, indexBytes, indexBytes.size(), true},
      {"index one byte past the cap", readIndex, indexBytes, indexBytes.size() - 1, false},
      {"empty entries", readIndex, std::string("\x0a\x00\x0a\x00", 4), cap, false},
      {"entry cut short", readIndex, indexBytes.substr(0, indexBytes.size() - 1), cap, false},
      {"no protocol buffer", readIndex, "\xff\xff\xff", cap, false},
      {"empty index", readIndex, "", cap, true},
      {"complete metadata", readMeta, metaBytes, cap, true},
      {"metadata without agent version", readMeta, std::string("\xa2\x01\x01t", 4), cap, false},
      {"metadata past the cap", readMeta, metaBytes, metaBytes.size() - 1, false},
      {"complete manifest", readManifest, manifestBytes, cap, true},
      {"manifest holding a file without name", readManifest, std::string("\x0a\x00", 2), cap, false},
  };
  // For "index one byte past the cap" the cap is one less than the input size, so the input is
  // refused although it is complete.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string back;
    EXPECT_EQ(c.read(c.bytes, c.cap, &back), c.read_);
    // What was read is the input; a refusal leaves nothing of the earlier
    // message or of the input.
    EXPECT_EQ(back, c.read_ ? c.bytes : "");
  }
}

// Reads bytes with the reader of M into a new M, kept in *out.
using ReadNew = bool (*)(const std::string& bytes, std::unique_ptr<Message>* out);
template <class M, bool (*reader)(const void*, size_t, M*, size_t)>
bool readNew(const std::string& bytes, std::unique_ptr<Message>* out) {
  // A fresh M for every call, so nothing of an earlier read is present; out receives it even on a
  // refusal, so the caller can inspect it and make a message of the same type.
  auto m = std::make_unique<M>();
  const bool read = reader(bytes.data(), bytes.size(), m.get(), catalogformats::kMaxInputBytes);
  *out = std::move(m);
  return read;
}

// Runs of small records: every record becomes an object many times its
// size, so the readers refuse a run whose objects would take more than
// kMaxMemoryPerInputByte times the input before parsing it, complete or
// not, and read one whose records are large enough.
TEST(CatalogFormats, ReadersRefuseInputWhoseObjectsOutweighItsBytes) {
  // Builds a string from byte values given as ints.
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
  };
  // A length-delimited record: a one-byte tag, then the payload length as a base-128 varint, low
  // seven bits first with the high bit marking more to come, then the payload; a length of 200
  // gives 0xC8 0x01, a length of 6 gives 0x06.
  auto record = [](int tag, const std::string& payload) {
    std::string s(1, static_cast<char>(tag));
    for (size_t n = payload.size(); ; n >>= 7) {
      s += static_cast<char>(n < 0x80 ? n : (n & 0x7f) | 0x80);
      if (n < 0x80) break;
    }
    return s + payload;
  };
  // Repeats one unit count times, for runs of identical small records.
  auto run = [](const std::string& unit, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += unit;
    return s;
  };
  // Its payload is the six bytes ExplicitZeroInARequiredFieldIsWritten expects, the written form
  // of an all-zero Internal, so each entry built from it is complete.
  const std::string internal = record(0x22, bytes({0x08, 0, 0x10, 0, 0x18, 0}));
  const std::string version = record(0x52, bytes({0x50, 0, 0xa0, 0x01, 0, 0xf0, 0x01, 0, 0xc0, 0x02, 0}));
  const std::string emptyInfo = record(0x1a, bytes({0x0a, 0, 0x12, 0}));
  const std::string info = record(0x1a, bytes({0x0a, 3, 'k', 'e', 'y', 0x12, 2, 'v', 'a'}));
  // Enough records that the objects outweigh the allowance every read has.
  const size_t n = 256;
  // Each reader instantiates readNew with the message type and the matching catalogformats reader.
  const ReadNew index = readNew<Index, catalogformats::ReadCatalogIndex>;
  const ReadNew meta = readNew<Meta, catalogformats::ReadSafesetMetadata>;
  const ReadNew manifest = readNew<Manifest, catalogformats::ReadStreamsManifest>;
  struct BoundCase {
    const char* what;
    ReadNew reader;
    std::string bytes;
    bool complete;  // what the plain parse finds
    bool read;
  } cases[] = {
      {"empty entries", index, run(bytes({0x0a, 0}), n), false, false},
      {"entries of their numbers only", index, run(record(0x0a, internal), n), true, true},
      {"entries of one empty info", index, run(record(0x0a, emptyInfo + internal), n), true, false},
      {"entries of one info of five bytes", index, run(record(0x0a, info + internal), n), true, true},
      {"empty infos of one entry", index, record(0x0a, run(emptyInfo, n) + internal), true, false},
      {"unknown empty strings", index, run(bytes({0x12, 0}), n), true, false},
      {"unknown empty groups", index, run(bytes({0x1b, 0x1c}), n), true, false},
      {"unknown numbers of three bytes", index, run(bytes({0x10, 0x80, 0x80, 0x01}), n), true, true},
      {"an entry and a few unknown fields", index, record(0x0a, internal) + bytes({0x12, 0, 0x1b, 0x1c}), true, true},
      {"empty tags", meta, version + run(bytes({0xa2, 0x01, 0}), n), true, false},
      {"tags of two bytes", meta, version + run(bytes({0xa2, 0x01, 2, 'a', 'b'}), n), true, true},
      {"files of empty names", manifest, run(record(0x0a, bytes({0x0a, 0})), n), true, false},
      {"files of five-byte names", manifest, run(record(0x0a, bytes({0x0a, 5, 'a', 'b', 'c', 'd', 'e'})), n), true,
       true},
      {"empty streams of a file", manifest, record(0x0a, bytes({0x0a, 0}) + run(bytes({0x12, 0}), n)), false, false},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Message> out;
    const bool read = c.reader(c.bytes, &out);
    auto plain = std::unique_ptr<Message>(out->New());
    // The plain partial parse must accept every input, so a refusal by a reader cannot come from
    // the wire form being unreadable.
    ASSERT_TRUE(plain->ParsePartialFromString(c.bytes));
    EXPECT_EQ(plain->IsInitialized(), c.complete);
    // Cases whose records carry a few bytes of content are read, while runs of empty records,
    // infos, tags, names, strings or groups are refused even when complete.
    EXPECT_EQ(read, c.read);
    // Read whole, or nothing kept.
    EXPECT_TRUE(out->SerializePartialAsString() == (c.read ? c.bytes : ""));
  }
}

// Within the allowance every read has, the readers take what the parser
// takes: the walk before parsing refuses no wire form the parser reads.
TEST(CatalogFormats, ReadersOfSmallInputAgreeWithTheParser) {
  // The same bytes as record(0x0a, internal) in the test above: one entry holding an all-zero
  // Internal, ten bytes long.
  const std::string entry("\x0a\x08\x22\x06\x08\x00\x10\x00\x18\x00", 10);
  const std::string cases[] = {
      "",
      entry,
      entry + std::string("\x1b\x23\x08\x01\x24\x1c", 6),                 // unknown groups, one inside another
      entry + std::string("\x1b\x24", 2),                                 // a group closed by another number
      std::string("\x1c", 1),                                             // a group's end outside any group
      entry + std::string("\x1b", 1),                                     // a group never closed
      entry + std::string("\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11),  // a ten-byte number
      entry + std::string("\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),  // eleven bytes
      entry + std::string("\x15\x01\x02\x03\x04\x19\x01\x02\x03\x04\x05\x06\x07\x08", 14),  // fixed widths
      entry + std::string("\x19\x01\x02\x03", 4),                         // a fixed64 cut short
      entry + std::string("\x00", 1),                                     // field number 0
      entry + std::string("\x0e\x00", 2),                                 // wire type 6
      entry + std::string("\x0f\x00", 2),                                 // wire type 7
      std::string("\x0a\x05\x22", 3),                                     // a record cut short
      std::string("\x0a\x0a\x22\x08\x08\x00\x10\x00\x18\x00\x20\x07", 12),  // unknown field inside a message
      std::string("\x0a\x0a\x22\x06\x08\x00\x10\x00\x18\x00\x08\x05", 12),  // entry's name as a number
      std::string("\x0a\x08\x22\x06\x0a\x00\x10\x00\x18\x00", 10),      // check_sum as a string
      std::string("\xfa\xff\xff\xff\x0f\x00", 6),                         // the largest field number
      std::string("\x82\x80\x80\x80\x10\x00", 6),                         // a field number past it
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    Index plain;
    // The reference is a partial parse followed by the completeness check, which together match
    // what a verifying parse accepts.
    const bool parses = plain.ParsePartialFromString(bytes) && plain.IsInitialized();
    Index read;
    // Called without a cap argument; with inputs this small the reader must agree with the parser
    // on every wire form listed, malformed or not.
    EXPECT_EQ(catalogformats::ReadCatalogIndex(bytes.data(), bytes.size(), &read), parses);
  }
}

// A catalog index as a catalog writes it reads whole.
TEST(CatalogFormats, ReadersReadARealIndex) {
  Index index;
  // Each entry has a name, an owner, one info and all three Internal fields set.
  for (unsigned i = 0; i < 2000; ++i) {
    auto* e = index.add_entry();
    e->set_name("/srv/data/d" + std::to_string(i % 10) + "/f" + std::to_string(i));
    e->set_owner("u" + std::to_string(i % 3));
    auto* info = e->add_info();
    info->set_key("mtime");
    info->set_value(std::to_string(1765800000u + i));
    // The product is unsigned, so it wraps modulo 2^32 instead of overflowing.
    e->mutable_internal()->set_check_sum(0x9e3779b9u * (i + 1));
    e->mutable_internal()->set_document_id_marker_offset(512 * i);
    e->mutable_internal()->set_document_size(1000 + i);
  }
  const std::string bytes = index.SerializeAsString();
  Index back;
  // A full-sized index, read without a cap argument, must be taken whole.
  ASSERT_TRUE(catalogformats::ReadCatalogIndex(bytes.data(), bytes.size(), &back));
  // Writing what was read gives back the exact input bytes.
  EXPECT_EQ(back.SerializeAsString(), bytes);
}

}  // namespace
