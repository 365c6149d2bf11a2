// The walk over the HDUs of a FITS file: reads each header, hands it with the primary
// keywords inherited to an evaluation, and skips the data without reading it.
#pragma once

#include "fits/block_reader.h"
#include "fits/fits_header.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace sqm {

inline constexpr std::uint64_t maxWalkHeaderBytes = 1457 * fitsBlockSize;  // at least 4 MiB
inline constexpr int maxWalkHdus = 128;

// Calls visit with the merged header of each HDU in turn until one call returns; returns that
// HDU's index (0 = primary). A visit reports "no result here" by throwing sqm::Error; when no
// HDU yields a result, the last such message is thrown (or a generic one). Every other
// failure ends the walk at once with its own message.
int walkHdus(const std::filesystem::path& path, const std::function<void(const FitsHeader&)>& visit);
// The same walk, taking the blocks inside the known start from memory.
int walkHdus(const std::filesystem::path& path, const KnownStart& known,
             const std::function<void(const FitsHeader&)>& visit);

template <class Result>
struct HduResult {
    Result result;
    int hdu = 0;
};

// The first result the evaluation yields for an HDU of the file, with that HDU's index.
template <class Evaluation>
auto scanHdus(const std::filesystem::path& path, const std::optional<KnownStart>& known, Evaluation&& evaluate)
    -> HduResult<std::decay_t<std::invoke_result_t<Evaluation&, const FitsHeader&>>> {
    using Result = std::decay_t<std::invoke_result_t<Evaluation&, const FitsHeader&>>;
    std::optional<Result> result;
    const auto visit = [&](const FitsHeader& merged) { result.emplace(evaluate(merged)); };
    const int hdu = known ? walkHdus(path, *known, visit) : walkHdus(path, visit);
    return {std::move(*result), hdu};
}

template <class Evaluation>
auto scanHdus(const std::filesystem::path& path, Evaluation&& evaluate) {
    return scanHdus(path, std::nullopt, std::forward<Evaluation>(evaluate));
}

}  // namespace sqm
