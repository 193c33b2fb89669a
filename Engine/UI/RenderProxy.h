#pragma once
// The two interfaces through which the widget library reaches the program:
// it draws only through a RenderProxy and plays interface sounds only
// through a SoundProxy. The program implements both (RenderProxyImp,
// SoundProxyImp), creates them once and hands them to
// UI::ScreenManager::Initialize; the library never owns them.
//
// Operations are declared in the order of the library's interface, so that
// an implementation lines up slot for slot. The render proxy carries only
// the operations the library calls: a pass of drawing bracketed by
// BeginRender/EndRender; the widgets here draw nothing of their own.

class RenderProxy {
public:
    virtual ~RenderProxy() = default;
    // Opens one pass of interface drawing (state of the renderer saved).
    virtual void BeginRender() = 0;
    // Closes the pass opened by BeginRender (state restored).
    virtual void EndRender() = 0;
};

class SoundProxy {
public:
    // A sound sample handed out by GetSample; the proxy's resource, named by
    // the sound it plays. The library holds it by pointer and never deletes
    // it (the program's resource store owns it).
    class SPSample {
    public:
        virtual ~SPSample() = default;
        virtual void SetName(const char* name) = 0;
    };

    virtual ~SoundProxy() = default;
    // Plays the sample once, without position; fire and forget.
    virtual void PlaySample(SPSample* sample) = 0;
    // True when a sound of that name exists and is not positional.
    virtual bool IsSample2D(const char* soundName) = 0;
    // The sample of that name, or null when there is none.
    virtual SPSample* GetSample(const char* soundName) = 0;
};
