// The program's side of the MIDI back end (contract in platform/midi_transport_rtmidi.h): it
// is loaded once, on the first listing or opening of a port, from beside the program or from
// the library folder of its installation.
#include "platform/midi_transport_rtmidi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace talvo {
namespace {

// The folder of the running program, from /proc/self/exe; "." when it cannot be read.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

struct LoadedBackEnd {
  const MidiBackEnd* entry = nullptr;
  std::string error;  // why it could not be loaded
};

const LoadedBackEnd& BackEnd() {
  static const LoadedBackEnd loaded = [] {
    LoadedBackEnd l;
    const std::string folder = ProgramFolder();
    // Beside the program (the build folder), in the installation's lib/talvo, or one folder
    // up (the tests' programs sit in a folder of the build).
    const std::string places[] = {folder + "/" + kMidiBackEndFile,
                                  folder + "/../lib/talvo/" + kMidiBackEndFile,
                                  folder + "/../" + kMidiBackEndFile};
    for (const std::string& place : places) {
      if (access(place.c_str(), R_OK) != 0) continue;
      // Global: the MIDI libraries' own symbols are looked up where they are loaded (the
      // back end reaches JACK's hooks by name), and the back end's stand-ins come first.
      void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_GLOBAL);
      if (!handle) {
        l.error = dlerror();
        continue;
      }
      using Entry = const MidiBackEnd* (*)();
      if (auto get = reinterpret_cast<Entry>(dlsym(handle, kMidiBackEndSymbol))) {
        l.entry = get();
        l.error.clear();
        return l;
      }
      l.error = place + " is not TALVO's MIDI back end";
    }
    if (l.error.empty())
      l.error = std::string("the MIDI back end (") + kMidiBackEndFile + ") is not installed";
    return l;
  }();
  return loaded;
}

}  // namespace

std::vector<MidiPortList> ListMidiPorts() {
  const LoadedBackEnd& b = BackEnd();
  if (!b.entry) return {MidiPortList{.api = "midi", .inputs = {}, .outputs = {}, .error = b.error}};
  return b.entry->list();
}

std::string DescribeMidiPorts() { return DescribeMidiPortLists(ListMidiPorts()); }

std::unique_ptr<MidiTransport> RtMidiTransport::Open(const MidiPortRequest& request,
                                                     const std::string& clientName,
                                                     std::string& error) {
  const LoadedBackEnd& b = BackEnd();
  if (!b.entry) {
    error = b.error;
    return nullptr;
  }
  return b.entry->open(request, clientName, error);
}

std::unique_ptr<MidiTransport> RtMidiTransport::OpenVirtual(const MidiPortRequest& request,
                                                            std::string& error) {
  const LoadedBackEnd& b = BackEnd();
  if (!b.entry) {
    error = b.error;
    return nullptr;
  }
  return b.entry->openVirtual(request, error);
}

}  // namespace talvo
