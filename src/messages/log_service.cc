// The log service the agent hands a plug-in gives the message library's
// default logger; the plug-in framework only declares it, being below the
// message library.
#include "messages/message.h"
#include "platform/plugins/agent_impl.h"

I18NMessage::Logger* LogServiceImpl::getLogger() { return I18NMessage::Message::s_defaultLogger; }
