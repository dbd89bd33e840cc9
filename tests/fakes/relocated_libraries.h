#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/libraries.h"

namespace qv::test {

/// The real libraries with the program's folder put where a test wants, and
/// a record of what was loaded and how often a library was released.
class RelocatedLibraries final : public platform::Libraries {
public:
    RelocatedLibraries(std::string driveRoot, Text programDirectory)
        : m_real(platform::makeLibraries(std::move(driveRoot))), m_programDirectory(std::move(programDirectory)) {}

    platform::ModuleHandle loadLibrary(TextView name) override {
        loads.emplace_back(name);
        return m_real->loadLibrary(name);
    }
    platform::ModuleHandle loadFromProgramDirectory(TextView name) override {
        if (m_programDirectory.empty()) return nullptr;
        return loadLibrary(m_programDirectory + "\\" + Text(name));
    }
    platform::ModuleHandle standardLibraries() override { return m_real->standardLibraries(); }
    void* findFunction(platform::ModuleHandle m, TextView name) override { return m_real->findFunction(m, name); }
    void releaseLibrary(platform::ModuleHandle m) override {
        ++releases;
        m_real->releaseLibrary(m);
    }
    Text programDirectory() const override { return m_programDirectory; }

    std::vector<Text> loads;
    int releases = 0;

private:
    std::unique_ptr<platform::Libraries> m_real;
    Text m_programDirectory;
};

}  // namespace qv::test
