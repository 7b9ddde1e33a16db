// Agent activity events: the constructors over the common body init (the
// held time, hooks and copies are with the data classes' times in
// src/schema). Each starts from the defaults; the event comes last.
#include "dataH.h"

// Context-only form: init runs with no time and empty name and instance, and eventValue keeps
// whatever the default constructor set.
agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx) : agentdata__AgentActivityEvent()
{
    init(ctx, nullptr, std::string(), std::string());
}

// The five shorter event forms all delegate to the full one, filling an absent name or instance
// with an empty string and an absent time with nullptr. init therefore runs once per object.
agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx, AgentActivityEvents::values event)
    : agentdata__AgentActivityEvent(ctx, event, std::string(), std::string(), nullptr)
{
}

agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx, AgentActivityEvents::values event,
                                                             const isotime *time)
    : agentdata__AgentActivityEvent(ctx, event, std::string(), std::string(), time)
{
}

agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx, AgentActivityEvents::values event,
                                                             const std::string &name)
    : agentdata__AgentActivityEvent(ctx, event, name, std::string(), nullptr)
{
}

agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx, AgentActivityEvents::values event,
                                                             const std::string &name, const isotime *time)
    : agentdata__AgentActivityEvent(ctx, event, name, std::string(), time)
{
}

agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx, AgentActivityEvents::values event,
                                                             const std::string &name, const std::string &instance)
    : agentdata__AgentActivityEvent(ctx, event, name, instance, nullptr)
{
}

agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx, AgentActivityEvents::values event,
                                                             const std::string &name, const std::string &instance,
                                                             const isotime *time)
    : agentdata__AgentActivityEvent()
{
    // A null time leaves the event without one, and writing it then fails. A given time is held as
    // the event's own copy, so changing the caller's isotime later does not change the event.
    init(ctx, time, name, instance);
    // Set after init, which takes no event, so the value given here is the one that stays.
    eventValue = event;
}
