// Decoding of the task-validation parameter and reply (remote procedure
// 42009) from arbitrary bytes: no read past the input, no allocation beyond
// the text bound, and a decoded parameter encodes to at most the bytes it
// used and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vaultconn/registration_xdr.h"

using namespace RegistrationInterfaceXDR;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  xdr dec = xdr::Decoder(input);
  TaskInfo_t task;
  ValidateTaskParam param("", "", task);
  if (ValidateTaskParam::xdr_ValidateTaskParam(&dec, &param)) {
    const size_t used = input.size() - dec.Remaining();
    xdr enc = xdr::Encoder();
    if (!ValidateTaskParam::xdr_ValidateTaskParam(&enc, &param)) std::abort();
    // Texts cut at a NUL encode shorter.
    if (enc.Buffer().size() > used) std::abort();
    xdr again = xdr::Decoder(enc.Buffer());
    TaskInfo_t task2;
    ValidateTaskParam param2("", "", task2);
    if (!ValidateTaskParam::xdr_ValidateTaskParam(&again, &param2) || again.Remaining() != 0 ||
        param2.vaultGuid != param.vaultGuid || param2.computerId != param.computerId ||
        task2.m_taskIdString != task.m_taskIdString || task2.m_vaultIdString != task.m_vaultIdString ||
        task2.m_computerIdString != task.m_computerIdString || task2.m_taskName != task.m_taskName) {
      std::abort();
    }
  }

  xdr replyStream = xdr::Decoder(input);
  ValidateTaskReply reply;
  if (ValidateTaskReply::xdr_ValidateTaskReply(&replyStream, &reply) && replyStream.Remaining() != size - 4) {
    std::abort();
  }
  return 0;
}
