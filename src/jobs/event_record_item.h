#pragma once
// An event as one item of an event record, and back: the conversions that
// the job event and the auto-upgrade event share. The item's value is the
// event's XML document written with mode 0 (no indentation), every line feed
// turned into a blank so that it fits on the record's one line. The event is
// read back on a context made for the read, with the reader bounds (the
// record comes from a file), and copied out of it before it goes: the event
// never keeps a pointer into that context.
//
// Traits of an event class E:
//   static const std::string &Key();                  // the item's key
//   static std::array<std::string, 3> Describe(const E &);  // 3/10082's first three values
//   static std::vector<std::string *> Secrets(E &);   // texts stored blank
//   static void Rehome(E &, struct soap *own);        // copy out of the read's context
//   static bool FromOtherForm(E &, const csl::EventRecord *);  // no item
//   static constexpr bool kCatchFileErrors;           // see AppendToRecordFile
// and the class's stream operators (schema/data_stream.h), which throw on a
// failed send or receive.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "diduvazurar_notificationProxy.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "records/event_record.h"
#include "records/event_record_file.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"

namespace event_record_item {

// Moving what a reader filled in out of its context: every nested object's
// context becomes own, blob bytes are copied into own (a blob without a
// context holds none). Pointer members are the caller's: they differ per
// class.
inline void Rehome(xsd__base64Binary &blob, struct soap *own)
{
    const unsigned char *const from = blob.__ptr;
    const int size = blob.__ptr ? blob.__size : 0;
    // The old bytes stay with their context, which frees them.
    blob.__ptr = nullptr;
    blob.__size = 0;
    blob.soap = own;
    blob.resize(size);
    if (blob.__size > 0)
        std::memcpy(blob.__ptr, from, static_cast<size_t>(blob.__size));
}

template <class T>
void Rehome(T &object, struct soap *own);

template <class T>
void Rehome(std::vector<T> &list, struct soap *own)
{
    for (T &item : list)
        Rehome(item, own);
}

// The nested members of the classes that have them (besides customInfo).
inline void RehomeNested(agentdata__CustomObject &object, struct soap *own)
{
    Rehome(object.binaryObject, own);
}
inline void RehomeNested(agentdata__ObjectSpec &spec, struct soap *own)
{
    Rehome(spec.alternates, own);
}
inline void RehomeNested(agentdata__ObjectSelector &selector, struct soap *own)
{
    Rehome(selector.displayLocation, own);
    Rehome(selector.containerSpecs, own);
    Rehome(selector.specs, own);
    Rehome(selector.dateFilters, own);
}
inline void RehomeNested(agentdata__JobSource &source, struct soap *own)
{
    Rehome(source.topLevelContainer, own);
    Rehome(source.include, own);
    Rehome(source.exclude, own);
    Rehome(source.parameters, own);
    Rehome(source.credentials, own);
}
inline void RehomeNested(agentdata__ScheduleEntry &entry, struct soap *own)
{
    Rehome(entry.cycle, own);
    Rehome(entry.options, own);
}
template <class T>
void RehomeNested(T &, struct soap *)
{
}

template <class T>
void Rehome(T &object, struct soap *own)
{
    object.soap = own;
    if constexpr (requires { object.customInfo; })
        Rehome(object.customInfo, own);
    RehomeNested(object, own);
}

// Logs 3/10082: the event's three values and the operation that failed.
template <class Traits, class E>
void LogFailure(const E &event, const char *operation)
{
    const std::array<std::string, 3> values = Traits::Describe(event);
    VI18NError(3, 10082, values[0], values[1], values[2], operation).LogShow(nullptr, "");
}

// Blanks the given texts for its lifetime and puts them back when it goes.
class BlankedTexts
{
public:
    explicit BlankedTexts(std::vector<std::string *> texts) : texts_(std::move(texts))
    {
        kept_.reserve(texts_.size());
        for (std::string *text : texts_)
        {
            kept_.push_back(std::move(*text));
            text->clear();
        }
    }
    ~BlankedTexts()
    {
        for (size_t i = 0; i < texts_.size(); ++i)
            *texts_[i] = std::move(kept_[i]);
    }
    BlankedTexts(const BlankedTexts &) = delete;
    BlankedTexts &operator=(const BlankedTexts &) = delete;

private:
    std::vector<std::string *> texts_;
    std::vector<std::string> kept_;
};

// Puts an event's streaming mode back when it goes.
template <class E>
class KeepMode
{
public:
    explicit KeepMode(E &event) : event_(event), mode_(event.imode_for_streaming()) {}
    ~KeepMode() { event_.imode_for_streaming(mode_); }
    KeepMode(const KeepMode &) = delete;
    KeepMode &operator=(const KeepMode &) = delete;

private:
    E &event_;
    const int mode_;
};

// The event's XML on one line as the item Traits::Key() of record (an item
// of that key is replaced). Secrets are stored blank; the event keeps them.
// False, with 3/10082 logged, when the event cannot be written.
template <class Traits, class E>
bool ToEventRecord(E &event, csl::EventRecord *record)
{
    const KeepMode<E> mode(event);
    event.imode_for_streaming(0);
    try
    {
        std::string text;
        {
            const BlankedTexts blank(Traits::Secrets(event));
            std::ostringstream out;
            out << event;
            text = out.str();
        }
        std::replace(text.begin(), text.end(), qvccl::string::NEW_LINE[0], qvccl::string::WHITE_SPACE[0]);
        record->InsertItem(Traits::Key(), text);
        return true;
    }
    catch (...)
    {
        LogFailure<Traits>(event, "ToEventRecord");
        return false;
    }
}

// Reads the item Traits::Key() of record into the event itself; without the
// item, the event's other form decides. The read runs on a context of its
// own; what the event holds afterwards belongs to its own context (or to
// none). The event keeps its context and streaming mode. False, with
// 3/10082 logged, when the item does not read.
template <class Traits, class E>
bool FromEventRecord(E &event, const csl::EventRecord *record)
{
    const std::optional<std::string> text = record->GetValueStringIfExist(Traits::Key());
    if (!text)
        return Traits::FromOtherForm(event, record);
    const KeepMode<E> mode(event);
    struct soap *const own = event.soap;
    bool ok = true;
    {
        // The context is large: it lives on the heap.
        auto scratch = std::make_unique<vazurar_notificationProxy>();
        data_limits::apply(scratch.get());
        event.soap = scratch.get();
        try
        {
            std::istringstream in(*text);
            in >> event;
        }
        catch (...)
        {
            ok = false;
        }
        // Also after a failed read: whatever the reader filled in must not
        // point into the context that is about to go.
        Traits::Rehome(event, own);
        event.soap = own;
        scratch->destroy();
    }
    if (!ok)
        LogFailure<Traits>(event, "FromEventRecord");
    return ok;
}

// Appends the event as one new record of Kind to the event record file at
// path, under the file's lock. False, with 3/10082 logged, when the file
// refuses the record (not a valid event), the lock or the append fails; a
// failed conversion has logged its own message.
// An exception of the record-file layer itself passes through unless
// Traits::kCatchFileErrors, which makes it one more failure.
template <class Traits, class Kind, class E>
bool AppendToRecordFile(E &event, const std::string &path)
{
    const boost::shared_ptr<csl::EventRecord> record(new Kind());
    if (!ToEventRecord<Traits>(event, record.get()))
        return false;
    const auto append = [&] {
        csl::EventRecordFile file(path);
        return file.push_back(record) && file.InitializeLock() && file.Append();
    };
    bool appended = false;
    if constexpr (Traits::kCatchFileErrors)
    {
        try
        {
            appended = append();
        }
        catch (...)
        {
        }
    }
    else
        appended = append();
    if (appended)
        return true;
    LogFailure<Traits>(event, "AppendToRecordFile");
    return false;
}

}  // namespace event_record_item
