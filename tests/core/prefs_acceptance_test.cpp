// The preferences store judged from outside, through Prefs::Open only: what the table of found
// files and the proofs leave open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/prefs.h"
#include "fault_vfs.h"

namespace ds {
namespace {

namespace fs = std::filesystem;

class PrefsAcceptance : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ds-prefs-acc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path Store() const { return dir_ / Prefs::kFileName; }
    // Stores moved aside (their -wal and -shm go with them, under the same name).
    std::vector<std::string> Aside() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            const bool sibling = name.ends_with("-wal") || name.ends_with("-shm");
            if (name.find(".corrupt-") != std::string::npos && !sibling) out.push_back(name);
        }
        return out;
    }
    std::string Bytes(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void PatchByte(std::size_t offset, unsigned char value) const {
        std::fstream f(Store(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        f.put(static_cast<char>(value));
    }
    // A saved store holding a=1, s="text", closed cleanly.
    void SaveSome() const {
        auto p = Prefs::Open(dir_);
        ASSERT_TRUE(p->persistent()) << p->statusMessage();
        p->SetInt("a", 1);
        p->SetString("s", "text");
        p->Sync();
    }

    fs::path dir_;
};

// A readable table under damaged markers is the player's progress: kept, markers mended.
TEST_F(PrefsAcceptance, DamagedMarkersOverSoundDataKeepTheValues) {
    struct Case {
        const char* name;
        std::size_t offset;  // in the database header
        unsigned char xorMask;
    };
    const Case cases[] = {
        {"application id, low bit", 71, 0x01},
        {"application id, high bit", 68, 0x80},
        {"user version zeroed", 63, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SaveSome();
        const unsigned char old = static_cast<unsigned char>(Bytes(Store())[c.offset]);
        PatchByte(c.offset, old ^ c.xorMask);
        {
            auto p = Prefs::Open(dir_);
            EXPECT_TRUE(p->persistent()) << p->statusMessage();
            EXPECT_EQ(p->GetInt("a"), 1);
            EXPECT_EQ(p->GetString("s"), "text");
            EXPECT_TRUE(Aside().empty());
        }
        // Mended for good: the next open is quiet.
        LogCapture log;
        auto p = Prefs::Open(dir_);
        EXPECT_EQ(p->GetInt("a"), 1);
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    }
}

// A disk that stops taking writes mid-game, at a write or at a sync: each failure is said
// once, however many writes and syncs follow.
TEST_F(PrefsAcceptance, ADiskThatStopsIsReportedOnce) {
    auto& vfs = test::FaultVfs::Get();
    for (int cut : {0, 2, 4}) {
        SCOPED_TRACE(cut);
        TearDown();
        SetUp();
        vfs.Reset();
        LogCapture log;
        {
            auto p = Prefs::Open(dir_, {test::FaultVfs::kName});
            ASSERT_TRUE(p->persistent()) << p->statusMessage();
            p->SetInt("a", 1);
            p->Sync();
            vfs.CutAfter(cut);
            for (int i = 0; i < 5; ++i) {
                p->SetInt("a", 2 + i);
                p->Sync();
            }
            EXPECT_FALSE(p->persistent());
            EXPECT_NE(p->statusMessage().find(Store().string()), std::string::npos);
            EXPECT_EQ(p->GetInt("a"), 6);
        }
        const auto& lines = log.Lines();
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size())
            << ::testing::PrintToString(lines);
        std::mt19937 rng(1);
        vfs.PowerOn(rng);
    }
    vfs.Reset();
}

}  // namespace
}  // namespace ds
