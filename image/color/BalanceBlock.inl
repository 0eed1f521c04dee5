// The four entry blocks (one per variant) and the row table of one build.
// Included inside an instruction-set namespace after BalanceKernels.inl; the
// kernels themselves are instantiated in the per-type units.

namespace balance {

template <BalanceVariant V, int... I>
constexpr BalanceEntryBlock makeBlock(std::integer_sequence<int, I...>) {
    return BalanceEntryBlock{{
        BalanceEntryPair{&BalanceKernels<static_cast<PixelType>(I), V>::scalarEntry,
                         &BalanceKernels<static_cast<PixelType>(I), V>::vectorEntry}...,
        BalanceEntryPair{&balanceScalarEntryUnavailable, &balanceVectorEntryUnavailable},
        BalanceEntryPair{&balanceScalarEntryUnavailable, &balanceVectorEntryUnavailable},
        BalanceEntryPair{&balanceScalarEntryUnavailable, &balanceVectorEntryUnavailable},
        BalanceEntryPair{&balanceScalarEntryUnavailable, &balanceVectorEntryUnavailable},
    }};
}

template <BalanceVariant V>
constinit const BalanceEntryBlock kBlock = makeBlock<V>(std::make_integer_sequence<int, kPixelTypeCount>{});

// A plain array: a library container's inline members would be emitted here
// with this build's flag.
struct RowTable {
    BalanceRowsFn fn[kPixelTypeCount];
};

template <BalanceVariant V, int... I>
constexpr RowTable makeRows(std::integer_sequence<int, I...>) {
    return RowTable{{&BalanceKernels<static_cast<PixelType>(I), V>::rows...}};
}

template <BalanceVariant V>
constinit const RowTable kRows =
    makeRows<V>(std::make_integer_sequence<int, kPixelTypeCount>{});

}  // namespace balance

const BalanceEntryBlock& balanceEntryBlock(BalanceVariant v) {
    switch (v) {
    case BalanceVariant::Plain: return balance::kBlock<BalanceVariant::Plain>;
    case BalanceVariant::Gamma: return balance::kBlock<BalanceVariant::Gamma>;
    case BalanceVariant::Clamp: return balance::kBlock<BalanceVariant::Clamp>;
    default: return balance::kBlock<BalanceVariant::GammaClamp>;
    }
}

BalanceRowsFn balanceRowsFunction(BalanceVariant v, PixelType type) {
    const int t = static_cast<int>(type);
    if (t < 0 || t >= kPixelTypeCount) return nullptr;
    switch (v) {
    case BalanceVariant::Plain: return balance::kRows<BalanceVariant::Plain>.fn[t];
    case BalanceVariant::Gamma: return balance::kRows<BalanceVariant::Gamma>.fn[t];
    case BalanceVariant::Clamp: return balance::kRows<BalanceVariant::Clamp>.fn[t];
    default: return balance::kRows<BalanceVariant::GammaClamp>.fn[t];
    }
}
