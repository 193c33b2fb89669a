// The patch forms against a lobby that writes down its requests, with a
// publisher's key made for the test: which offers are listed and fetched
// (signature, digest and file name checked), where the file goes, the
// progress texts, and that a finished file is never started but its place
// shown, or deleted when its digest differs.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include <filesystem>
#include <fstream>

#include "Engine/File/FilePath.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchForms.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchOffer.h"
#include "corvex/internal/core/SignedDownload.h"

namespace {

// The offers sign the digest of these bytes by default, so a downloaded file passes only if
// exactly this text is written to it.
constexpr const char* kPatchBytes = "the update's bytes\n";

// The fixture plays both the publisher and the lobby. Offer signs locations with a key pair made
// for each test, the form checks them against the public half named on the command line, and Write
// puts the file where the lobby would have stored it before the test reports the download
// complete.
class PatchFormsTest : public mptest::MultiplayerFormsTest {
protected:
    void SetUp() override
    {
        MultiplayerFormsTest::SetUp();
        keys = Corvex::MakeEd25519KeyPair();
        ASSERT_FALSE(keys.publicPem.empty());
        Write("keys/patch.pem", keys.publicPem);
        // The public key has to be on disk and named on the command line before any offer is
        // checked, for without a configured key even a well signed one is turned down.
        UseKeyFile((m_dir / "keys/patch.pem").string());
        MakeFolder("patch");
        // The alias sends "patch" to a folder under the test's own directory, so the forms'
        // downloads land where PatchPath looks for them. It is set through a static call and
        // outlives the fixture, which is why TearDown removes it by the same two names.
        FilePath::AddAlias("patch", "test", 150, FilePathHD::Create((m_dir / "patch").string().c_str(), 3));
        app.CreateLobby(Lobby::kGameSpy);
        list = fe.GetFormAs<GameSpyPatchListForm>();
        download = fe.GetFormAs<GameSpyPatchDownloadForm>();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(download, nullptr);
        DeactivateAllScreensAndFlush();
    }
    void TearDown() override
    {
        FilePath::RemoveAlias("patch", "test");
        UseKeyFile("");
        MultiplayerFormsTest::TearDown();
    }
    static void UseKeyFile(const std::string& path)
    {
        // The whole command line is replaced, not added to. An empty path leaves just the
        // program's name, which is how a test, and TearDown after it, gets back to having no key.
        std::vector<const char*> args = {"gravetide"};
        if (!path.empty()) {
            args.push_back("-patchKeyFile");
            args.push_back(path.c_str());
        }
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
    }
    // The location an answer carries for that address, signed by `key`
    // (the test's own key when empty) over the name and the bytes' digest.
    std::u16string Offer(const std::u16string& address, const std::string& bytes = kPatchBytes,
                         const std::string& key = {}) const
    {
        const std::string digest = Corvex::Sha256Hex(bytes);
        std::string name;
        const size_t slash = address.rfind(u'/');
        // The name is what follows the last slash, or the whole address when there is none. Each
        // character is narrowed to one byte, which keeps it intact only for plain ASCII addresses
        // such as those used here.
        for (char16_t c : address.substr(slash == std::u16string::npos ? 0 : slash + 1)) {
            name.push_back(static_cast<char>(c));
        }
        // The signature covers the file name and the digest, not the host or folder the file comes
        // from. Changing either of the two afterwards makes the offer fail its check.
        const std::string signature =
            Corvex::SignEd25519(key.empty() ? keys.privatePem : key, PatchSignedText(name, digest));
        return MakePatchLocation(address, digest, signature);
    }
    std::string PatchPath(const char* name) const { return (m_dir / "patch" / name).string(); }

    Corvex::Ed25519KeyPair keys;
    GameSpyPatchListForm* list = nullptr;
    GameSpyPatchDownloadForm* download = nullptr;
};

TEST_F(PatchFormsTest, OnlySignedOffersOfSafeNamesAreAccepted)
{
    const std::string otherKey = Corvex::MakeEd25519KeyPair().privatePem;
    std::u16string tampered = Offer(u"http://patches.example/gt/update-1.1.bin");
    // "sha256=" is 7 characters long, so this is the first digit of the digest. A 0 becomes 1 and
    // anything else becomes 0, so the digit always changes but stays valid hex. The offer keeps
    // its form and has to fail on the signature, not as malformed.
    tampered[tampered.find(u"sha256=") + 7] = tampered[tampered.find(u"sha256=") + 7] == u'0' ? u'1' : u'0';
    struct Case {
        const char* why;
        std::u16string location;
        PatchOfferCheck check;
    };
    // The offers with bad names are properly signed with the configured key, so only the name can
    // be the reason for their refusal. The last one has 256 characters, one past the limit.
    const Case cases[] = {
        {"signed by the configured key", Offer(u"http://patches.example/gt/update-1.1.bin"), PatchOfferCheck::Accepted},
        {"signed by another key", Offer(u"http://patches.example/gt/update-1.1.bin", kPatchBytes, otherKey),
         PatchOfferCheck::BadSignature},
        {"digest changed after signing", tampered, PatchOfferCheck::BadSignature},
        {"no digest or signature", u"http://patches.example/gt/update-1.1.bin", PatchOfferCheck::Malformed},
        {"a short signature", u"http://patches.example/gt/u.bin#sha256=00&sig=00", PatchOfferCheck::Malformed},
        {"a parent folder", Offer(u"http://patches.example/gt/.."), PatchOfferCheck::BadFileName},
        {"a hidden file", Offer(u"http://patches.example/gt/.profile"), PatchOfferCheck::BadFileName},
        {"a back-slashed path", Offer(u"http://patches.example/gt/..\\..\\autorun.exe"), PatchOfferCheck::BadFileName},
        {"a space and a query", Offer(u"http://patches.example/gt/run me.sh?x=1"), PatchOfferCheck::BadFileName},
        {"no name after the last slash", Offer(u"http://patches.example/gt/"), PatchOfferCheck::BadFileName},
        {"no slash at all", Offer(u"update.bin"), PatchOfferCheck::BadFileName},
        {"a name past 255 characters", Offer(u"http://p.example/" + std::u16string(256, u'a')),
         PatchOfferCheck::BadFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PatchOffer offer;
        EXPECT_EQ(CheckPatchOffer(c.location, offer), c.check);
        // The file name is filled in for accepted offers alone, so a caller that overlooks the
        // result still has no name to store a file under.
        EXPECT_EQ(offer.fileName.empty(), c.check != PatchOfferCheck::Accepted);
    }
    // Without a configured key nothing is offered, however it is signed.
    UseKeyFile("");
    PatchOffer offer;
    // Offer still signs with the test's private key, so the signature would hold; the missing
    // public key alone decides the result.
    EXPECT_EQ(CheckPatchOffer(Offer(u"http://patches.example/gt/update-1.1.bin"), offer), PatchOfferCheck::NoKey);
}

TEST_F(PatchFormsTest, AnAcceptedOfferIsFetchedIntoThePatchFolderAndNeverStarted)
{
    const std::u16string address = u"http://patches.example/gt/update-1.1.bin";
    ASSERT_TRUE(list->SetPatchUrl(Offer(address)));
    Open("GamespyPatchList");
    // The player sees the bare address. The digest and signature that the location carries after
    // it are split off, and they are missing from the download request below as well.
    EXPECT_EQ(UI::TextListBox(Screen("GamespyPatchList"), "listBoxStats").GetItemText(0), address);
    Click("GamespyPatchList", "btnOK");
    EXPECT_FALSE(Active("GamespyPatchList"));
    EXPECT_TRUE(Active("GameSpyPatchDownLoad"));
    const std::string path = PatchPath("update-1.1.bin");
    // OK posts exactly one request, made of the address and the full local path. The path is
    // compared as text, so the folder's alias and PatchPath have to spell it the same way.
    EXPECT_EQ(Posted(), std::vector<std::string>{"PatchDownload " + mptest::Narrow(address.c_str()) + " " + path});
    EXPECT_EQ(download->GetLocalPath(), path);

    struct Progress {
        int32_t received;
        int32_t total;
        std::u16string shown;
    };
    // A total of 0 or less means that the size is not known, and the text then gives only the
    // received amount. With 10 of 40 the other text shows both numbers.
    const Progress progress[] = {
        {10, 0, Localizer::FormatText(23141, u"10").text},
        {10, -1, Localizer::FormatText(23141, u"10").text},
        {10, 40, Localizer::FormatText(23140, u"10", u"40").text},
    };
    for (const Progress& p : progress) {
        Report(LobbyOutputEvent_Download_Progress(p.received, p.total));
        EXPECT_EQ(Text("GameSpyPatchDownLoad", "lblPercent"), p.shown);
    }

    // The lobby wrote the file: a failed download says nothing more, a
    // finished one shows where the file is, and the game goes on.
    Write("patch/update-1.1.bin", kPatchBytes);
    // The correct file is already in place, yet no box appears, so the form goes by the reported
    // result before it looks at the file.
    Report(LobbyOutputEvent_Download_Complete(false));
    EXPECT_EQ(BoxTitle(), u"");
    Report(LobbyOutputEvent_Download_Complete(true));
    EXPECT_EQ(BoxTitle(), Loc(22130));
    // By its whole path, which the player can find.
    const std::string whole = std::filesystem::absolute(path).lexically_normal().string();
    EXPECT_EQ(BoxText(), Localizer::FormatText(22133, std::u16string(whole.begin(), whole.end())).text);
    EXPECT_TRUE(std::filesystem::exists(path));
    // An empty list of quit codes shows that the game was not asked to close for the update.
    EXPECT_TRUE(app.quitCodes.empty());
    AnswerBox("btnOk");
    ClearPosted();
    Click("GameSpyPatchDownLoad", "btnOK");
    EXPECT_EQ(ActiveScreens(), std::vector<std::string>{"MainMenu"});
    EXPECT_TRUE(Posted().empty());
}

TEST_F(PatchFormsTest, AFileWhoseDigestDiffersIsDeletedAndRefused)
{
    Open("GameSpyPatchDownLoad");
    // The download form is started directly, without the list form, and checks the offer itself.
    // The offer is good, so one request goes out; only the file that arrives is wrong.
    download->StartDownload(Offer(u"http://patches.example/gt/update-1.1.bin"));
    ASSERT_EQ(Posted().size(), 1u);
    Write("patch/update-1.1.bin", "other bytes\n");
    // The lobby reports success, but the digest in the signed offer has the last word: "other
    // bytes" does not match it, so the file is removed and the refusal text shown.
    Report(LobbyOutputEvent_Download_Complete(true));
    EXPECT_EQ(BoxText(), Loc(22134));
    EXPECT_FALSE(std::filesystem::exists(PatchPath("update-1.1.bin")));
}

TEST_F(PatchFormsTest, RefusedOffersAreNeitherListedNorFetched)
{
    struct Case {
        const char* why;
        std::u16string location;
    };
    const Case cases[] = {
        {"bad signature",
         Offer(u"http://patches.example/gt/update.bin", kPatchBytes, Corvex::MakeEd25519KeyPair().privatePem)},
        {"hostile file name", Offer(u"http://patches.example/gt/..")},
        {"unsigned", u"http://patches.example/gt/update.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A box from the case before is taken down first, so that it is not still up when this
        // case's refusal is checked.
        HideMessageBox();
        EXPECT_FALSE(list->SetPatchUrl(c.location));
        EXPECT_EQ(UI::TextListBox(Screen("GamespyPatchList"), "listBoxStats").GetItemCount(), 0);
        EXPECT_FALSE(UI::Button(Screen("GamespyPatchList"), "btnOK").GetEnabled());
        ClearPosted();
        // The same location is given straight to the download form, which has to refuse it by its
        // own check and not rely on the list form having filtered it. The record is cleared just
        // before, so an empty one speaks for this call alone.
        download->StartDownload(c.location);
        EXPECT_TRUE(Posted().empty());
        EXPECT_EQ(BoxText(), Loc(22134));
    }
    // After three refusals the list screen still opens, and Cancel leads back to the main menu.
    Open("GamespyPatchList");
    Click("GamespyPatchList", "btnCancel");
    EXPECT_EQ(ActiveScreens(), std::vector<std::string>{"MainMenu"});
}

} // namespace
