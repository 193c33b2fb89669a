// The main routine's environment in the real process: the platform library
// (with the input file of "-input", AppInputFile.h) and the online account.
#include "Src/App/AppInputFile.h"
#include "Src/App/AppMain.h"
#include "Src/App/AppOnline.h"
#include "Src/App/TellanApp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Plat.h"

namespace {

class ProcessEnvironment final : public MainEnvironment {
public:
    bool SetupOptions() override { return Plat::Options::Setup(); }
    bool SetupFile() override { return Plat::File::Setup(true); }
    bool SetupTime() override { return Plat::Time::Setup(); }
    bool SetupInput() override
    {
        if (!Plat::Input::Setup(false, 0)) return false;
        const char* path = Plat::Options::Get("input");
        if (path == nullptr) return true;
        m_inputFile.SetTargetResolver(AppInputFile::WidgetTargets());
        m_inputFile.SetFlashSender(AppInputFile::FlashCommands());
        return m_inputFile.Load(path);
    }
    void ShutdownInput() override
    {
        m_inputFile.Unload();
        Plat::Input::Shutdown();
    }
    void ShutdownTime() override { Plat::Time::Shutdown(); }
    void ShutdownFile() override { Plat::File::Shutdown(); }
    void ShutdownOptions() override { Plat::Options::Shutdown(); }
    void EnableQueuedMessages(bool enable) override { dbEnableQueuedMessages(enable); }

    void ProcessMessages() override { Plat::Window::ProcessMessages(); }
    bool IsWindowActive() override { return Plat::Window::IsActive(); }
    void PollInput() override
    {
        // The file's events of this frame join the queue the poll takes.
        m_inputFile.BeforePoll();
        Plat::Input::Poll();
        // A walk still replaying wants its frames as fast as they come.
        if (TellanApp* app = TellanApp::Instance()) app->SetInputFilePending(m_inputFile.HasLinesLeft());
    }
    void YieldTimeSlice() override { Plat::Window::Sleep(0); }

    void CreateAccountListener() override { AppOnline::CreateAccountListener(); }
    void RequestLogin() override { AppOnline::RequestLogin(2); }
    void DestroyAccountListener() override { AppOnline::DestroyAccountListener(); }

private:
    AppInputFile m_inputFile;
};

} // namespace

MainEnvironment& GetProcessEnvironment()
{
    static ProcessEnvironment environment;
    return environment;
}
