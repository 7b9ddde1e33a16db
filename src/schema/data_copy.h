// Copies of nested lists between contexts: every copy of a data object puts
// what it holds into the target's context, never the source's.
#pragma once

#include <type_traits>
#include <vector>

struct soap;

namespace data_copy {

// Replaces `to` by copies of the items of `from` that belong to ctx: made by
// the item class's (context, source) constructor where it has one, else
// copied and attached to ctx. A list copied onto itself stays as it is.
template <class T>
void rebuild_in(struct soap *ctx, std::vector<T> &to, const std::vector<T> &from)
{
    if (&to == &from)
        return;
    to.clear();
    to.reserve(from.size());
    for (const T &item : from)
    {
        if constexpr (std::is_constructible_v<T, struct soap *, const T &>)
            to.emplace_back(ctx, item);
        else
        {
            to.push_back(item);
            to.back().soap = ctx;
        }
    }
}

// Replaces `to` by copies made by the items' copy constructors, so each keeps
// the context of its source item (a vector assignment would assign into the
// items already there, which keep their own).
template <class T>
void plain_copy(std::vector<T> &to, const std::vector<T> &from)
{
    if (&to == &from)
        return;
    to.clear();
    to.reserve(from.size());
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace data_copy
