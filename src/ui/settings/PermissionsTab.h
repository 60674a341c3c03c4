#pragma once

#include "core/features/settings/PermissionsFeature.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"

#include <QWidget>

class QVBoxLayout;

namespace orvell {

// The Permissions tab: a section for each permission that is not authorised, with what it is
// for and the way to grant or repair it.
class PermissionsTab : public QWidget {
public:
    explicit PermissionsTab(QWidget* parent = nullptr);

private:
    void render();

    platform::Store<PermissionsFeature> store_;
    platform::StoreObservation observation_;
    QVBoxLayout* sections_;
};

} // namespace orvell
