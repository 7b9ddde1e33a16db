#pragma once
// Bounds for every gSOAP context that reads outside input (records, files,
// network replies): nesting depth, length of one text and of one message,
// and no document type declarations. Beyond a bound the reader stops with an
// error code (SOAP_LEVEL, SOAP_LENGTH, SOAP_EOF, SOAP_SYNTAX_ERROR, and
// SOAP_OCCURS for too many attributes or namespaces) instead of exhausting
// the stack, memory or time.

#include <cstdint>

#include <stdsoap2.h>

namespace soap_limits {

// Deep enough for every document the agent writes; shallow enough that the
// recursive readers stay within a small thread stack.
inline constexpr unsigned int kMaxDepth = 256;
// Longest single text (element content or attribute value), in bytes.
inline constexpr long kMaxTextLength = 8L << 20;
// Longest message or document, in bytes.
inline constexpr std::uint64_t kMaxMessageLength = 64ULL << 20;
// Attributes of one start tag, namespace declarations included, and
// namespace declarations in scope at once (those of every open element):
// the runtime searches both lists for each name it reads, so without bounds
// one tag of many attributes costs time in the square of their number.
inline constexpr unsigned int kMaxAttributes = 256;
inline constexpr unsigned int kMaxNamespacesInScope = 128;

// Sets the bounds on the context and makes it refuse "<!DOCTYPE" and
// "<!ENTITY" in its input (the runtime would drop them silently). A caller
// that knows its documents are larger passes its own message bound. A reader
// that resolves references passes a budget: the runtime copies the named
// element into every referring place when receiving ends, so the number of
// reference attributes (href, or ref under any prefix, in start tags) times
// the message length, which bounds the bytes copied, must stay within it or
// the reader stops with SOAP_LENGTH. That bound needs referenced elements
// that hold no references themselves (nested ones multiply the copies, and a
// loop never ends), so a reference at or inside an element with an id stops
// the reader with SOAP_LENGTH too. The budget holds only where the runtime
// resolves references (outside tree mode, or in graph mode); text that
// merely contains "ref=" counts nothing. 0 leaves references unbounded. Safe
// to call again on the same context; the last call's bounds hold.
void apply(struct soap *ctx, std::uint64_t max_message_length = kMaxMessageLength,
           std::uint64_t reference_budget = 0);

namespace measure {
// For benchmarks only, never on a context that reads outside input: the
// guard already on ctx stops counting attributes and namespace declarations
// per start tag (its other bounds hold), so that the cost of that counting
// can be told apart. False when ctx has no guard.
bool without_tag_bounds(struct soap *ctx);
// For tests and benchmarks only: every guard of the process finds markup
// with the wider vector instructions where the processor has them (true,
// the default) or with the plain ones every processor of its kind has
// (false), so that both can be checked and timed. True when the wider ones
// are in use afterwards.
bool use_wide_scan(bool wide);
}  // namespace measure

}  // namespace soap_limits
