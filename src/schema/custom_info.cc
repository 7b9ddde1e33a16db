// Custom-information carriers: the constructors, copies and comparisons of
// custom objects, pairs and named lists, and the text form of pair lists and
// named lists. Copies keep their own context; the bytes of a blob live in
// the memory of the blob's context.
#include <utility>

#include "dataH.h"
#include "schema/data_stream.h"

// ---- Custom objects -------------------------------------------------------

agentdata__CustomObject::agentdata__CustomObject(CustomObjectTypes::values type, std::string xml)
    : agentdata__CustomObject()
{
    // Only the typed value is set; the objectId text stays as the default constructor left it, and
    // the blob fields stay empty.
    objectIdValue = type;
    xmlObject = std::move(xml);
}

agentdata__CustomObject::agentdata__CustomObject(struct soap *ctx, CustomObjectTypes::values type, std::string xml)
    : agentdata__CustomObject()
{
    // Calling soap_default with ctx first resets every member and binds the object to ctx, so the
    // assignments below change only the fields this constructor names.
    soap_default(ctx);
    objectIdValue = type;
    xmlObject = std::move(xml);
}

// Takes the blob over as it is: the bytes stay where they are, in the
// blob's context, and are shared with it.
agentdata__CustomObject::agentdata__CustomObject(CustomObjectBinaryFormats::values format, xsd__base64Binary blob)
    : agentdata__CustomObject()
{
    // Marking the type as binary here is what tells a reader to look at binaryFormatValue and
    // binaryObject, not at xmlObject.
    objectIdValue = CustomObjectTypes::xsd__base64Binary;
    binaryFormatValue = format;
    // The blob is copied field by field rather than assigned, so the pointer, size and context are
    // taken over and no bytes are copied; the object shares them with blob.
    binaryObject.__ptr = blob.__ptr;
    binaryObject.__size = blob.__size;
    binaryObject.soap = blob.soap;
}

agentdata__CustomObject::agentdata__CustomObject(struct soap *ctx, CustomObjectBinaryFormats::values format,
                                                 xsd__base64Binary blob)
    : agentdata__CustomObject()
{
    soap_default(ctx);
    objectIdValue = CustomObjectTypes::xsd__base64Binary;
    binaryFormatValue = format;
    binaryObject = blob;  // the bytes copied into this object's context
}

// Delegates with the source's own context, so a plain copy belongs wherever the source belongs;
// its blob bytes are copied into that context.
agentdata__CustomObject::agentdata__CustomObject(const agentdata__CustomObject &other)
    : agentdata__CustomObject(other.soap, other)
{}

agentdata__CustomObject::agentdata__CustomObject(struct soap *ctx, const agentdata__CustomObject &other)
    : agentdata__CustomObject()
{
    // The context must be set before operator= runs, because the blob assignment copies the bytes
    // into the context this object already has.
    soap_default(ctx);
    *this = other;
}

agentdata__CustomObject &agentdata__CustomObject::operator=(const agentdata__CustomObject &other)
{
    // Self-assignment returns at once; the tests check that the text and blob are then unchanged.
    if (&other == this)
        return *this;
    // Both the wire text and its typed twin are copied, so a copy written before any set or get
    // still carries the same type.
    objectId = other.objectId;
    objectIdValue = other.objectIdValue;
    xmlObject = other.xmlObject;
    binaryFormat = other.binaryFormat;
    binaryFormatValue = other.binaryFormatValue;
    // Unlike the format constructor without a context, this copies the bytes into this object's
    // context, so the copy outlives the source's context.
    binaryObject = other.binaryObject;
    return *this;
}

// ---- Pairs ----------------------------------------------------------------

agentdata__Pair::agentdata__Pair(std::string field_, std::string value_)
    : agentdata__Pair()
{
    // The localize flags keep the default constructor's values; only field and value are taken.
    field = std::move(field_);
    value = std::move(value_);
}

agentdata__Pair::agentdata__Pair(const agentdata__Pair &other)
    : agentdata__Pair(other.soap, other)
{}

agentdata__Pair::agentdata__Pair(struct soap *ctx, const agentdata__Pair &other)
    : agentdata__Pair()
{
    soap_default(ctx);
    *this = other;
}

agentdata__Pair &agentdata__Pair::operator=(const agentdata__Pair &other)
{
    if (&other == this)
        return *this;
    field = other.field;
    // Both localize flags are copied, because operator== compares them.
    localizeField = other.localizeField;
    value = other.value;
    localizeValue = other.localizeValue;
    return *this;
}

bool agentdata__Pair::operator==(const agentdata__Pair &other) const
{
    // The context is left out of the comparison, so copies made in different contexts still
    // compare equal.
    return field == other.field && localizeField == other.localizeField && value == other.value &&
           localizeValue == other.localizeValue;
}

// ---- Named lists ----------------------------------------------------------

agentdata__NamedList::agentdata__NamedList(struct soap *ctx)
    : agentdata__NamedList()
{
    // Binds the list to ctx; the other constructors with a context delegate here first.
    soap_default(ctx);
}

agentdata__NamedList::agentdata__NamedList(struct soap *ctx, const std::string &name, bool localize)
    : agentdata__NamedList(ctx)
{
    field = name;
    localizeField = localize;
}

agentdata__NamedList::agentdata__NamedList(struct soap *ctx, SystemInfoProperties::values property)
    : agentdata__NamedList(ctx)
{
    // The field is the property's text name, and both flags are true, so field and values are
    // marked for localising.
    field = SystemInfoProperties::to_str(property);
    localizeField = true;
    localizeValues = true;
}

// A member-wise copy that keeps the source's context, unlike the constructor that takes one.
agentdata__NamedList::agentdata__NamedList(const agentdata__NamedList &other)
    : field(other.field),
      localizeField(other.localizeField),
      values(other.values),
      localizeValues(other.localizeValues),
      soap(other.soap)
{}

// Delegating first binds the copy to ctx; operator= then copies everything but the context.
agentdata__NamedList::agentdata__NamedList(struct soap *ctx, const agentdata__NamedList &other)
    : agentdata__NamedList(ctx)
{
    *this = other;
}

agentdata__NamedList &agentdata__NamedList::operator=(const agentdata__NamedList &other)
{
    if (&other == this)
        return *this;
    field = other.field;
    localizeField = other.localizeField;
    localizeValues = other.localizeValues;
    values = other.values;
    return *this;
}

// Matches by field name only, ignoring flags and values.
bool agentdata__NamedList::operator==(const std::string &name) const
{
    return field == name;
}

bool agentdata__NamedList::operator==(const agentdata__NamedList &other) const
{
    // Every member except the context must match, and the values must match in order.
    return field == other.field && localizeField == other.localizeField &&
           localizeValues == other.localizeValues && values == other.values;
}

void agentdata__NamedList::push_back(const std::string &item)
{
    values.push_back(item);
}

// ---- Text forms -----------------------------------------------------------

std::ostream &operator<<(std::ostream &out, const agentdata__PairList &list)
{
    // Written in the UTF-8 tree mode, the same mode the reader below uses.
    return data_stream::write(out, list, "PairList", data_stream::kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__PairList &list)
{
    // Reads into the list's own context; a list without one reads nothing.
    return data_stream::read(in, list, data_stream::kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__NamedList &list)
{
    // UTF-8 as its reader reads it: otherwise every byte of a non-ASCII item
    // would come back as a character of its own.
    return data_stream::write(out, list, "NamedList", data_stream::kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__NamedList &list)
{
    // Uses the UTF-8 tree mode that the writer above uses, so non-ASCII items round-trip.
    return data_stream::read(in, list, data_stream::kUtf8Tree);
}
