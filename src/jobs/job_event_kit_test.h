// Test helpers of job events: a context, a fully filled event and its XML.
#pragma once

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace jobeventtest {

// A context for the test's objects (large: on the heap).
inline std::unique_ptr<vazurar_notificationProxy> NewContext()
{
    return std::make_unique<vazurar_notificationProxy>();
}

template <class E>
std::string Xml(const E &event)
{
    std::ostringstream out;
    out << event;
    return out.str();
}

// The number of parameters of a logged message record.
inline size_t ParameterCount(const std::string &record)
{
    size_t n = 0;
    for (size_t at = record.find("<P "); at != std::string::npos; at = record.find("<P ", at + 1))
        ++n;
    return n;
}

// A custom object whose blob holds bytes of ctx.
inline agentdata__CustomObject BlobObject(struct soap *ctx, const std::string &bytes)
{
    agentdata__CustomObject object;
    object.soap = ctx;
    object.objectId = "VersionInfo";
    object.binaryFormat = "NONE";
    object.binaryObject.soap = ctx;
    object.binaryObject.resize(static_cast<int>(bytes.size()));
    std::memcpy(object.binaryObject.__ptr, bytes.data(), bytes.size());
    return object;
}

inline agentdata__JobSource Source(struct soap *ctx, const std::string &password)
{
    agentdata__JobSource source;
    source.soap = ctx;
    source.dataSource = "FILES";
    source.parameters.push_back(agentdata__Pair("BackupType", "FULL"));
    agentdata__Credentials credentials;
    credentials.username = "operator";
    credentials.password = password;
    source.credentials.push_back(credentials);
    return source;
}

// An event of ctx with three backup options (processing objects made in
// ctx), restore options with log settings and passwords, a schedule entry
// and a blob in its custom information.
inline void Fill(agentdata__JobEvent &event, struct soap *ctx)
{
    event.soap = ctx;
    event.eventJobStatusValue = JobStatusResults::COMPLETED;
    event.agentId = "agent-7";
    event.jobId = "job-1";
    event.DateTime.dateTime = "2026-12-14T10:11:12.00+01:00";
    event.DateTime.timeZoneName = "CET";
    event.operationTypeValue = JobStatusType::BACKUP;
    event.eventGuid = "0f2c7f7e-1111-2222-3333-444455556666";
    event.processId = 4242;
    event.safesetId = 17;
    event.errors = 2;
    event.ScheduleEntry.identifier = "entry-3";
    event.ScheduleEntry.trigger = "Trigger:Startup/1";
    for (int k = 0; k < 3; ++k)
    {
        agentdata__BackupOptions options;
        options.soap = ctx;
        options.sources.push_back(Source(ctx, "backup-secret-" + std::to_string(k)));
        agentdata__JobProcessing *processing = soap_new_agentdata__JobProcessing(ctx);
        processing->destination = "dest-" + std::to_string(k);
        processing->deltaBlockSize = 100 + k;
        processing->customInfo.push_back(BlobObject(ctx, "proc-bytes-" + std::to_string(k)));
        options.processing = processing;
        event.backup.push_back(options);
    }
    agentdata__RestoreOptions restore;
    restore.soap = ctx;
    restore.safesetId = 9;
    restore.password = "restore-secret";
    restore.dataSources.push_back(Source(ctx, "restore-source-secret"));
    restore.logSettings = soap_new_agentdata__JobLogSettings(ctx);
    restore.logSettings->maxLogCopies = 5;
    event.restore.push_back(restore);
    event.customInfo.push_back(BlobObject(ctx, std::string("event\0bytes", 11)));
}

// Blanks the passwords that Fill set.
inline void BlankPasswords(agentdata__JobEvent &event)
{
    for (auto &options : event.backup)
        for (auto &source : options.sources)
            for (auto &credentials : source.credentials)
                credentials.password.clear();
    for (auto &options : event.restore)
    {
        options.password.clear();
        for (auto &source : options.dataSources)
            for (auto &credentials : source.credentials)
                credentials.password.clear();
    }
}

}  // namespace jobeventtest
