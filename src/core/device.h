// Device services the game asks of the phone, settable by tests and by the runner.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ds {

class EventStream;

class Device {
  public:
    int memoryMB = 4096;            ///< system memory size in MB
    bool internetReachable = true;  ///< false: no network reachable

    void Vibrate();
    /// Opens an http or https URL through the platform handler, never through a shell.
    /// Anything else (other schemes, spaces, control characters) is refused with a log line.
    bool OpenURL(std::string_view url);
    /// Asks the application to quit; the runner ends after the current frame.
    void Quit();
    bool quitRequested() const { return quitRequested_; }

    static bool IsSafeWebUrl(std::string_view url);

    /// Set by the front-end: how a vetted URL is actually opened.
    std::function<void(const std::string&)> urlOpener;
    int vibrations() const { return vibrations_; }

  private:
    friend class Engine;
    EventStream* events_ = nullptr;  // the owning engine's; nullptr: a stand-alone device
    bool quitRequested_ = false;
    int vibrations_ = 0;
};

}  // namespace ds
