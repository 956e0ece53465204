#pragma once

// The page layout of an NTX index, shared by its reader and its builder.

namespace tables::ntx {

constexpr int kPageSize = 1024;

// Keys per page as Clipper and Harbour lay them out.
inline int maxItemsFor(int keySize)
{
    int max = 1022 / (keySize + 10) - 1;
    if (max > 2 && (max % 2) != 0)
        --max;
    return max;
}

} // namespace tables::ntx
