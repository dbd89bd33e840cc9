#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/application.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "skin/payloads.h"
#include "skin/skin_engine.h"
#include "skin/skin_installer.h"

namespace qv::skin {

/// The skin installation put together for a front end: the mapped files, the
/// binder and the engine reached through it. Lives for the whole run.
class SkinSubsystem {
public:
    /// `binder` binds engineFunctionTable(); `perUserFolder` as in
    /// SkinServices.
    SkinSubsystem(Application& application, std::unique_ptr<platform::FileSystem> files,
                  runtime::ExternalFunctionBinder& binder, const SkinPayloads& payloads,
                  RegistryNumberReader readNumber, std::optional<Text> perUserFolder = std::nullopt);

    /// InstallSkin with the module name, on this subsystem's pieces.
    void install(TextView moduleName);

private:
    Application& m_application;
    std::unique_ptr<platform::FileSystem> m_files;
    const SkinPayloads& m_payloads;
    RegistryNumberReader m_readNumber;
    std::optional<Text> m_perUserFolder;
    runtime::ExternalFunctionBinder& m_binder;
    BoundSkinEngine m_engine;
};

}  // namespace qv::skin
