// What the tests of a settings object share: each test starts in a fresh session with GNOME's
// region empty, and ends with its settings object gone before its session.
#pragma once

#include <QObject>
#include <QTest>

#include <memory>

#include "gnome_test_setting.h"
#include "regional/regional_settings.h"
#include "regional_test_support.h"

namespace regional_test {

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    session_ = std::make_unique<Session>();
    QVERIFY(session_->IsValid());
    SetGnomeRegion("");
  }

  void cleanup() {
    settings_.reset();
    session_.reset();
  }

 protected:
  std::unique_ptr<Session> session_;
  std::unique_ptr<regional::RegionalSettings> settings_;
};

}  // namespace regional_test
