/*
 * Encodes and decodes the vault protocol's compound records over the xdr stream, and checks whole
 * reply bodies against per-procedure result layouts. Each record codec works in both directions:
 * it codes its fields in a fixed wire order through the primitive coders and stops at the first
 * failing field. DecodeReplyForFuzz reads a call number and a status, then walks the procedure's
 * layout string, handing each letter to One, which decodes into throwaway locals.
 */
#include "platform/vault/wire.h"

#include "platform/vault/protocol.h"

namespace vaultwire {

// The void pointer must point at a Coder; the stream is passed straight to it and its result
// returned.
bool RunCoder(xdr* stream, void* coder) { return (*static_cast<const Coder*>(coder))(stream); }

bool Computer(xdr* s, ComputerInfo_t* c) {
  // The location id is the only integer among the texts, so the field order here is the wire order
  // and must match the peer's.
  return Text(s, &c->m_computerIdString) && xdr_u_int(s, &c->m_customerLocationId) && Text(s, &c->m_computerName) &&
         Text(s, &c->m_nodeName) && Text(s, &c->m_domain) && Text(s, &c->m_ipAddress) && Text(s, &c->m_os) &&
         Text(s, &c->m_osVersion) && Text(s, &c->m_agentVersion);
}

bool Task(xdr* s, TaskInfo_t* t) {
  return Text(s, &t->m_taskIdString) && Text(s, &t->m_vaultIdString) && Text(s, &t->m_computerIdString) &&
         Text(s, &t->m_taskName);
}

bool Time(xdr* s, isotime* t) {
  // Copies the in-memory bytes of isotime unchanged, so both sides must share its layout and size;
  // XDR_FREE has nothing to release and succeeds.
  if (s->x_op == XDR_ENCODE) return s->x_putbytes(reinterpret_cast<const char*>(t), sizeof *t);
  if (s->x_op == XDR_DECODE) return s->x_getbytes(reinterpret_cast<char*>(t), sizeof *t);
  return true;
}

namespace {
bool Big(xdr* s, VBigInt* v) {
  // Encoding sends Value() as one unsigned 64-bit integer; decoding rebuilds the VBigInt from what
  // was read.
  uint64_t value = v->Value();
  if (!xdr_u_hyper(s, &value)) return false;
  *v = VBigInt(value);
  return true;
}

bool Name(xdr* s, VFileName* name) {
  int32_t ns = name->GetNameSpace();
  // The namespace goes first as a signed int, then the full name as text of at most 65536 bytes;
  // only decoding rebuilds the name.
  std::string text = s->x_op == XDR_ENCODE ? std::string(name->GetFullName()) : std::string();
  if (!xdr_int(s, &ns) || !Text(s, &text, 65536)) return false;
  if (s->x_op == XDR_DECODE) *name = VFileName(text, ns);
  return true;
}
}  // namespace

bool SynchEntry(xdr* s, VSynchEntry* e) {
  // The flag travels as a 32-bit word; any nonzero value decodes as active.
  uint32_t active = e->m_bActive ? 1 : 0;
  if (!xdr_u_int(s, &e->m_synchnum) || !xdr_u_int(s, &e->m_flags) || !xdr_u_int(s, &e->m_peripheral) ||
      !xdr_u_int(s, &active) || !Time(s, &e->m_backupTime)) {
    return false;
  }
  e->m_bActive = active != 0;
  // Every element of m_sizes is coded, so the array's fixed length is part of the wire format.
  for (VBigInt& size : e->m_sizes) {
    if (!Big(s, &size)) return false;
  }
  if (!Name(s, &e->m_location)) return false;
  for (int32_t& v : e->m_retention.values) {
    if (!xdr_int(s, &v)) return false;
  }
  return Text(s, &e->m_retention.text, 65536);
}

bool FileEntry(xdr* s, VCatalogEntry* e) {
  uint32_t type = e->m_type;
  // The type is read wide and rejected above 0xff before narrowing, so 0x100 fails instead of
  // wrapping to 0.
  if (!Name(s, &e->m_name) || !xdr_u_int(s, &type) || type > 0xff || !Time(s, &e->m_date) || !Big(s, &e->m_size)) {
    return false;
  }
  e->m_type = static_cast<uint8_t>(type);
  return true;
}

}  // namespace vaultwire

namespace vaultwire {

namespace {
// Result layouts of the replies: i int32, u uint32, h uint64, t text, b byte
// block, C computer, T task, S synch entry, F file entry; a digit n before a
// letter repeats it by the count read last (the batches).
const char* ResultLayout(uint32_t procedure) {
  namespace p = vaultproto;
  switch (procedure) {
    case p::kLogin: return "itiiu";
    case p::kLogout: return "";
    case p::kAssign: case p::kDeassign: case p::kValidate: case p::kValidateTask: case p::kValidateComputer:
    case p::kSetAgentType: case p::kReregister: case p::kBypassOverride: case p::kUpload: case p::kVmUpload:
      return "i";
    case p::kTimeConfig: return "ih";
    case p::kCatalogs: return "i*S";
    case p::kFilesAll: return "i*F";
    case p::kFeatures: return "*P";
    case p::kTaskBound: return "t";
    case p::kRegisterComputer: case p::kCreateTask: return "it";
    case p::kComputerList: return "i*Cu";
    case p::kTaskList: return "i*Tu";
    case p::kDownload: return "iuiuub";
    case p::kAlternates: return "*A";
    case p::kFallbackList: return "*t";
    case p::kLvrStatus: case p::kLvrTaskStatus: return "iit";
  }
  return nullptr;
}

// Unknown letters fail. 'P' is two texts, and 'A' is a text followed by an unsigned word.
bool One(xdr* s, char kind) {
  int32_t i = 0;
  uint32_t u = 0;
  uint64_t h = 0;
  std::string t;
  switch (kind) {
    case 'i': return xdr_int(s, &i);
    case 'u': return xdr_u_int(s, &u);
    case 'h': return xdr_u_hyper(s, &h);
    case 't': return Text(s, &t);
    case 'b': return Bytes(s, &t);
    case 'P': return Text(s, &t) && Text(s, &t);
    case 'A': return Text(s, &t) && xdr_u_int(s, &u);
    case 'C': {
      ComputerInfo_t c;
      return Computer(s, &c);
    }
    case 'T': {
      TaskInfo_t task;
      return Task(s, &task);
    }
    case 'S': {
      VSynchEntry e;
      return SynchEntry(s, &e);
    }
    case 'F': {
      VCatalogEntry e;
      return FileEntry(s, &e);
    }
  }
  return false;
}
}  // namespace

bool DecodeReplyForFuzz(uint32_t procedure, const std::string& body) {
  const char* layout = ResultLayout(procedure);
  if (layout == nullptr) return false;
  xdr s = xdr::Decoder(body);
  uint32_t call = 0;
  int32_t status = 0;
  if (!xdr_u_int(&s, &call) || !xdr_int(&s, &status)) return false;
  // A nonzero status ends the check successfully without reading a result, and any further bytes
  // are ignored.
  if (status != 0) return true;
  for (const char* p = layout; *p != '\0'; ++p) {
    if (*p == '*') {
      int32_t count = 0;
      // The count is a signed word; a negative count or one above 4096 rejects the body. The
      // letter after '*' is then decoded count times.
      if (!xdr_int(&s, &count) || count < 0 || count > 4096) return false;
      ++p;
      for (int32_t k = 0; k < count; ++k) {
        if (!One(&s, *p)) return false;
      }
    } else if (!One(&s, *p)) {
      return false;
    }
  }
  // Trailing bytes make the body malformed. For example, layout "ih" needs exactly 4+4+4+8 = 20
  // bytes: call, status, int, hyper.
  return s.Remaining() == 0;
}

}  // namespace vaultwire
