#include "platform/linux/smaps.h"

#include <algorithm>

#include "platform/linux/kernel_text.h"

namespace qv::platform::kernel {
namespace {

/// A figure line ("Rss:   12 kB") has a colon right after its name; a maps
/// line has none before its blank.
bool isFigureLine(std::string_view line) {
    const auto colon = line.find(':');
    const auto blank = line.find(' ');
    return colon != std::string_view::npos && (blank == std::string_view::npos || colon < blank);
}

void takeFigure(std::string_view name, std::string_view value, SmapsEntry& entry) {
    const auto kb = leadingNumber(trimLeft(value));
    if (!kb) return;
    if (name == "Rss") entry.rssKb = *kb;
    if (name == "Private_Clean") entry.privateCleanKb = *kb;
    if (name == "Private_Dirty") entry.privateDirtyKb = *kb;
    if (name == "Anonymous") entry.anonymousKb = *kb;
}

/// Pages of this process alone.
std::uint64_t privateKb(const SmapsEntry& entry) { return entry.privateCleanKb + entry.privateDirtyKb; }

/// The pages of a file mapping the rule keeps are counted as kept; a file
/// the rule cannot be checked against (deleted, another mount namespace) is
/// not promised.
bool fileTaken(const SmapsEntry& entry, pageout::FileVerdict verdict, SmapsEstimate& estimate) {
    if (verdict == pageout::FileVerdict::Kept) {
        ++estimate.kept.mappings;
        estimate.kept.mappedBytes += entry.mapping.end - entry.mapping.start;
        estimate.kept.reason = KeptReason::FilesNotWritable;
        return false;
    }
    return verdict == pageout::FileVerdict::Paged;
}

void addFileMapping(const SmapsEntry& entry, const EstimateRules& rules, SmapsEstimate& estimate) {
    // Copies written to in a private file mapping are anonymous pages.
    const std::uint64_t copiesKb = std::min(entry.anonymousKb, privateKb(entry));
    if (rules.swap == SwapRoom::Available) estimate.leaving.anonymousKb += copiesKb;
    const auto verdict = rules.fileVerdict ? rules.fileVerdict(entry.mapping) : pageout::FileVerdict::Paged;
    if (fileTaken(entry, verdict, estimate)) estimate.leaving.fileKb += privateKb(entry) - copiesKb;
}

void addSharedMemoryMapping(const SmapsEntry& entry, const EstimateRules& rules, SmapsEstimate& estimate) {
    auto verdict = rules.fileVerdict ? rules.fileVerdict(entry.mapping) : pageout::FileVerdict::Paged;
    // Shared memory of no name (memfd, System V, shared anonymous) is the
    // process's own making: its rule passes.
    if (verdict == pageout::FileVerdict::Unknown) verdict = pageout::FileVerdict::Paged;
    if (fileTaken(entry, verdict, estimate)) estimate.leaving.sharedMemoryKb += privateKb(entry);
}

}  // namespace

std::vector<SmapsEntry> parseSmaps(std::string_view text) {
    std::vector<SmapsEntry> entries;
    forEachLine(text, [&](std::string_view line) {
        if (isFigureLine(line)) {
            if (entries.empty()) return;
            const auto colon = line.find(':');
            takeFigure(line.substr(0, colon), line.substr(colon + 1), entries.back());
            return;
        }
        if (const auto mapping = pageout::parseMapsLine(line)) entries.push_back(SmapsEntry{.mapping = *mapping});
    });
    return entries;
}

SmapsEstimate estimateLeaving(const std::vector<SmapsEntry>& entries, const EstimateRules& rules) {
    SmapsEstimate estimate;
    const bool swap = rules.swap == SwapRoom::Available;
    for (const SmapsEntry& entry : entries) {
        if (entry.mapping.outsideUserSpace) continue;
        if (entry.mapping.inode == 0) {
            if (swap) estimate.leaving.anonymousKb += privateKb(entry);
            continue;
        }
        if (rules.isSharedMemory && rules.isSharedMemory(entry.mapping)) {
            addSharedMemoryMapping(entry, rules, estimate);
            continue;
        }
        addFileMapping(entry, rules, estimate);
    }
    return estimate;
}

}  // namespace qv::platform::kernel
