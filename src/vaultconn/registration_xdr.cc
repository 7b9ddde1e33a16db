/*
 * Encodes and decodes the parameter and reply of remote procedure 42009. Each type has one routine
 * that does both, chosen by the stream's x_op. The parameter routine chains xdr_string over its
 * six texts in wire order and stops at the first one that fails.
 */
#include "vaultconn/registration_xdr.h"

#include <algorithm>
#include <vector>

namespace RegistrationInterfaceXDR {

bool xdr_string(xdr* stream, std::string* text) {
  if (stream->x_op == XDR_ENCODE) {
    // A text longer than UINT32_MAX does not fit the length word, so the capped length differs
    // from the size and encoding answers false.
    uint32_t length = static_cast<uint32_t>(std::min<size_t>(text->size(), UINT32_MAX));
    if (length != text->size()) return false;
    return xdr_u_int(stream, &length) && xdr_putbytes(stream, text->data(), length);
  }
  if (stream->x_op != XDR_DECODE) return false;
  uint32_t length = 0;
  if (!xdr_u_int(stream, &length) || length > RPC_MAX_MESSAGE) return false;
  // The extra byte stays zero, so assign always finds an end, even when the length is 0 or the
  // read comes up short.
  std::vector<char> buffer(size_t{length} + 1, '\0');
  bool done = xdr_getbytes(stream, buffer.data(), length);
  buffer[length] = '\0';
  text->assign(buffer.data());
  return done;
}

ValidateTaskParam::~ValidateTaskParam() = default;

bool ValidateTaskParam::xdr_ValidateTaskParam(xdr* stream, ValidateTaskParam* param) {
  // task is a reference, so decoding writes straight into the caller's TaskInfo_t rather than into
  // the parameter object.
  TaskInfo_t& task = param->task;
  return xdr_string(stream, &param->vaultGuid) && xdr_string(stream, &param->computerId) &&
         xdr_string(stream, &task.m_taskIdString) && xdr_string(stream, &task.m_vaultIdString) &&
         xdr_string(stream, &task.m_computerIdString) && xdr_string(stream, &task.m_taskName);
}

bool ValidateTaskReply::xdr_ValidateTaskReply(xdr* stream, ValidateTaskReply* reply) {
  return xdr_int(stream, &reply->valid);
}

bool EncodeValidateTaskParam(xdr* stream, void* param) {
  return ValidateTaskParam::xdr_ValidateTaskParam(stream, static_cast<ValidateTaskParam*>(param));
}

bool DecodeValidateTaskReply(xdr* stream, void* reply) {
  return ValidateTaskReply::xdr_ValidateTaskReply(stream, static_cast<ValidateTaskReply*>(reply));
}

}  // namespace RegistrationInterfaceXDR
