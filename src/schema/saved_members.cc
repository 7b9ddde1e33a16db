// Agent data messages and events: the copies of the classes that the agent
// keeps in files of their own (process parameters and update summaries).
// They link with the generated module, whose readers copy list items.
#include "dataH.h"
#include "schema/data_copy.h"

using data_copy::rebuild_in;

// ---- Scan parameters --------------------------------------------------------

agentdata__ScanParameters::agentdata__ScanParameters(struct soap *ctx) : agentdata__ScanParameters()
{
    soap_default(ctx);
}

agentdata__ScanParameters::agentdata__ScanParameters(struct soap *ctx, const agentdata__ScanParameters &other)
    : agentdata__ScanParameters(ctx)
{
    init(other);
}

// A plain copy: the dataset is shared, and owned by the source alone.
agentdata__ScanParameters::agentdata__ScanParameters(const agentdata__ScanParameters &other)
    : jobId(other.jobId),
      include(other.include),
      exclude(other.exclude),
      dataset(other.dataset),
      customInfo(other.customInfo),
      soap(other.soap)
{}

agentdata__ScanParameters &agentdata__ScanParameters::operator=(const agentdata__ScanParameters &other)
{
    init(other);
    return *this;
}

void agentdata__ScanParameters::init(const agentdata__ScanParameters &other)
{
    init(&other);
}

// The new dataset is made before the held one goes: other may share it.
void agentdata__ScanParameters::init(const agentdata__ScanParameters *other)
{
    if (!other || other == this)
        return;
    jobId = other->jobId;
    rebuild_in(soap, include, other->include);
    rebuild_in(soap, exclude, other->exclude);
    agentdata__Dataset *const copy = other->dataset ? new agentdata__Dataset(soap, *other->dataset) : nullptr;
    dataset = ownedDataset.adopt(copy);
    rebuild_in(soap, customInfo, other->customInfo);
}

// ---- Start process parameters -----------------------------------------------

agentdata__StartProcessParameters::agentdata__StartProcessParameters(struct soap *ctx)
    : agentdata__StartProcessParameters()
{
    soap_default(ctx);
}

agentdata__StartProcessParameters::agentdata__StartProcessParameters(struct soap *ctx,
                                                                     const agentdata__StartProcessParameters &other)
    : agentdata__StartProcessParameters(ctx)
{
    init(other);
}

// A plain copy: the scan is shared, and owned by the source alone.
agentdata__StartProcessParameters::agentdata__StartProcessParameters(const agentdata__StartProcessParameters &other)
    : operation(other.operation),
      operationValue(other.operationValue),
      scan(other.scan),
      customInfo(other.customInfo),
      soap(other.soap)
{}

agentdata__StartProcessParameters &agentdata__StartProcessParameters::operator=(
    const agentdata__StartProcessParameters &other)
{
    init(other);
    return *this;
}

void agentdata__StartProcessParameters::init(const agentdata__StartProcessParameters &other)
{
    init(&other);
}

void agentdata__StartProcessParameters::init(const agentdata__StartProcessParameters *other)
{
    if (!other || other == this)
        return;
    operationValue = other->operationValue;
    operation = other->operation;
    agentdata__ScanParameters *const copy = other->scan ? new agentdata__ScanParameters(soap, *other->scan) : nullptr;
    scan = ownedScan.adopt(copy);
    rebuild_in(soap, customInfo, other->customInfo);
}

// ---- Update summary ---------------------------------------------------------

agentdata__UpdateSummary::agentdata__UpdateSummary(const agentdata__UpdateSummary &other)
    : agentdata__UpdateSummary(other.soap, other)
{}

agentdata__UpdateSummary::agentdata__UpdateSummary(struct soap *ctx, const agentdata__UpdateSummary &other)
    : agentdata__UpdateSummary()
{
    soap_default(ctx);
    *this = other;
}

agentdata__UpdateSummary &agentdata__UpdateSummary::operator=(const agentdata__UpdateSummary &other)
{
    if (&other == this)
        return *this;
    action = other.action;
    actionValue = other.actionValue;
    identifier = other.identifier;
    url = other.url;
    version = other.version;
    size = other.size;
    customFields = other.customFields;
    customListFields = other.customListFields;
    customObjects = other.customObjects;
    return *this;
}
