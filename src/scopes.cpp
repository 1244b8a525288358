#include "scopes.h"

namespace shortcuts {

bool Scopes::Compete(size_t a, size_t b) const
{
    const Row first = RowAt(a);
    const Row second = RowAt(b);
    if (!TakesKeys(first.part) || !TakesKeys(second.part))
        return false;
    // Each scope's chain of ancestors up to its root; the rows compete when the
    // chains meet in a scope, not in a page control whose pages they split.
    auto chain = [this](Id node) {
        std::vector<Id> up;
        for (; node >= 0; node = nodes[size_t(node)].parent)
            up.push_back(node);
        return up;
    };
    const std::vector<Id> upA = chain(first.scope);
    const std::vector<Id> upB = chain(second.scope);
    if (upA.back() != upB.back())
        return false; // different sets
    size_t i = upA.size(), j = upB.size();
    while (i > 0 && j > 0 && upA[i - 1] == upB[j - 1]) {
        --i;
        --j;
    }
    // upA[i] is the deepest node both share. If one chain ends there, one row
    // is in a scope the other's page lies in: both are seen.
    return !nodes[size_t(upA[i])].pages || i == 0 || j == 0;
}

Scopes Scopes::Flattened() const
{
    Scopes flat;
    flat.rows.reserve(rows.size());
    for (const Row &row : rows)
        flat.rows.push_back({Form, row.part});
    return flat;
}

} // namespace shortcuts
