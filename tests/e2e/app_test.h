// The fixture of every end-to-end test: a fresh run of Tavorin.exe in the
// session, closed at the end with its close box, which must end the process
// with exit code 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tavorin_app.h"

namespace e2e {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { app = std::make_unique<Tavorin>(testFolderName()); }

    void TearDown() override {
        if (!app) return;
        EXPECT_EQ(app->close(), std::optional<int>(0)) << "closing the window ends the process with exit code 0";
        app.reset();
    }

    static std::string testFolderName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        return name;
    }

    std::unique_ptr<Tavorin> app;
};

}  // namespace e2e
