// Datasets: identifiers, references to them ("<#" id ">") and their text
// form. The copies live beside the generated module (src/schema).
#include "agentbase/convert.h"
#include "dataH.h"
#include "platform/ccl/signature.h"
#include "schema/data_stream.h"

agentdata__Dataset::agentdata__Dataset(struct soap *ctx, const agentdata__Dataset &other, bool newId)
    : agentdata__Dataset(ctx, other)
{
    // Delegates to the plain copy under ctx, then optionally replaces the id; generate_id keeps an
    // existing id, so only an unnamed dataset gets a new one.
    if (newId)
        info.id = generate_id(info);
}

std::string agentdata__Dataset::generate_id(const agentdata__DatasetSummary &summary)
{
    if (!summary.id.empty())
        return summary.id;
    // The seed joins name, description and the current time text, so two copies made at different
    // times get different ids.
    return qvccl::Signature::of(summary.name + summary.description + zoze::to_str(zoze::now(), false));
}

bool agentdata__Dataset::match_all(const std::string &ref)
{
    return ref == "*" || ref == "<#*>" || ref == "*.*" || ref == "<#*.*>";
}

bool agentdata__Dataset::match_id(const std::string &ref) const
{
    if (match_all(ref))
        return true;
    // For "<#abc>", size 6, the three characters from position 2 are compared with the id; "<#"
    // alone, or a reference without the closing '>', is compared whole.
    if (ref.size() >= 3 && ref.compare(0, 2, "<#") == 0 && ref.back() == '>')
        return ref.compare(2, ref.size() - 3, info.id) == 0;
    return ref == info.id;
}

bool agentdata__Dataset::operator==(const std::string &ref) const
{
    return match_id(ref);
}

bool agentdata__Dataset::validate() const
{
    return true;
}

std::ostream &operator<<(std::ostream &out, const agentdata__Dataset &dataset)
{
    return data_stream::write(out, dataset, "Dataset", data_stream::kUtf8Tree);
}
