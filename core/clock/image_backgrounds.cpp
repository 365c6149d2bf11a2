#include "clock/image_backgrounds.h"

#include "base/error.h"
#include "base/ordered_reads.h"
#include "base/utf8.h"
#include "image/image_pixels.h"

#include <atomic>
#include <new>
#include <optional>

namespace sqm {

namespace {

struct Measured {
    std::optional<double> level;
    std::string why;  // German, when there is no level
};

struct Cancelled {};

}  // namespace

BackgroundMeasurements measureBackgrounds(const Plan& plan,
                                          const std::function<void(std::size_t done, std::size_t total)>& progress,
                                          const std::function<bool()>& cancelled) {
    // The sky estimator compares the backgrounds with the log; without one, reading every
    // image's pixels would only delay its "no log" answer.
    if (plan.measurements.readings.empty()) return {};
    std::vector<std::size_t> images;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        if (hasReferenceInstant(plan.items[i])) images.push_back(i);
    }
    BackgroundMeasurements result;
    std::vector<Measured> measured(images.size());
    // Set on the calling thread once the run is cancelled, so readers still queued skip their
    // image instead of reading it for nothing.
    std::atomic<bool> stopping = false;
    const auto read = [&](std::size_t n) {
        if (stopping.load(std::memory_order_relaxed)) return;
        try {
            measured[n].level = backgroundLevel(sampleImagePixels(plan.items[images[n]].source.path()).values);
        } catch (const Error& failure) {
            measured[n].why = failure.what();
        } catch (const std::bad_alloc&) {
            measured[n].why = "Nicht genug Arbeitsspeicher.";
        }
    };
    const auto take = [&](std::size_t n) {
        const std::size_t item = images[n];
        if (measured[n].level) {
            result.backgrounds.push_back({item, *measured[n].level});
        } else {
            result.notes.push_back(toUtf8(plan.items[item].source.filename()) +
                                   ": Himmelshintergrund nicht messbar: " + measured[n].why);
        }
        if (progress) progress(n + 1, images.size());
        if (n + 1 < images.size() && cancelled && cancelled()) {
            stopping.store(true, std::memory_order_relaxed);
            throw Cancelled{};
        }
    };
    try {
        readInOrder(images.size(), defaultReaders, read, take);
    } catch (const Cancelled&) {
    }
    return result;
}

}  // namespace sqm
