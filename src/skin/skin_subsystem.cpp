/*
 * Owns the file system and the engine wrapper for a run. It lends them, with the shared state and
 * payloads, to InstallSkin through a SkinServices built for each call.
 */
#include "skin/skin_subsystem.h"

namespace qv::skin {

// m_engine is initialised from m_binder, which is declared before it, so the reference is already
// bound when the engine stores it.
SkinSubsystem::SkinSubsystem(Application& application, std::unique_ptr<platform::FileSystem> files,
                             runtime::ExternalFunctionBinder& binder, const SkinPayloads& payloads,
                             RegistryNumberReader readNumber, std::optional<Text> perUserFolder)
    : m_application(application),
      m_files(std::move(files)),
      m_payloads(payloads),
      m_readNumber(std::move(readNumber)),
      m_perUserFolder(std::move(perUserFolder)),
      m_binder(binder),
      m_engine(m_binder) {}

void SkinSubsystem::install(TextView moduleName) {
    // The services only borrow these members, so they must not outlive this call.
    SkinServices services{m_application.state(), m_readNumber, *m_files, m_payloads, m_engine, m_perUserFolder};
    InstallSkin(moduleName, services);
}

}  // namespace qv::skin
