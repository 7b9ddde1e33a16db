// Client-side codecs of the vault protocol (protocol.h) and the call helper
// that the session and the registration client share.
#pragma once

#include <functional>
#include <string>

#include "platform/client/catalog.h"
#include "platform/client/synchset.h"
#include "platform/client/vault_records.h"
#include "platform/vault/xdr.h"

struct ss;

namespace vaultwire {

using Coder = std::function<bool(xdr*)>;
// Trampoline that runs a Coder handed to clnt_call as its object.
bool RunCoder(xdr* stream, void* coder);

bool Computer(xdr* s, ComputerInfo_t* c);
bool Task(xdr* s, TaskInfo_t* t);
bool SynchEntry(xdr* s, VSynchEntry* e);
bool FileEntry(xdr* s, VCatalogEntry* e);
bool Time(xdr* s, isotime* t);

// A call on the session; stores the call's status in the session's RPC
// status word. RPC_SUCCESS (0) or another clnt_stat. Defined with the
// session (session.cc), whose transport it calls.
int Call(ss* session, uint32_t procedure, const Coder& args, const Coder& results, int timeoutMs = 30000);

// Reply decoders run on a whole reply body (fuzzing and tests): true when
// the body is a well-formed reply of the procedure.
bool DecodeReplyForFuzz(uint32_t procedure, const std::string& body);

}  // namespace vaultwire
