// A toolkit plugin of someone else's, loaded when the environment asks for
// it (QT_PLUGIN_PATH with QT_QPA_GENERIC_PLUGINS=probe): it marks every
// process it gets into.

#include <QGenericPlugin>

#include "probe_marker.h"

namespace {

const bool kMarked = (qv::probe::markLoaded("plugin"), true);

}  // namespace

class ProbePlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "plugin_probe.json")

public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "plugin_probe.moc"
