#pragma once
// The one pointer through which plug-in modules, the task pipeline and the
// shared libraries reach the main program's plug-in host. The main program
// stores it when it makes its host, before any module is loaded; everyone
// else only reads it, and takes it afresh each time (the host may go away at
// shut-down). Every deliverable links this one library, so all of them see
// the same instance.
//
// Main thread sets it; worker threads of the plug-ins only read it.

class VLMHostInterface;

class ModloaderReference {
public:
  // The single instance, empty on first use; it lives until the process ends.
  static ModloaderReference *getInstance();

  // The holder does not own the host: copies share the pointer.
  ModloaderReference(const ModloaderReference &) = default;
  ModloaderReference &operator=(const ModloaderReference &) = default;
  ~ModloaderReference() = default;

  // Replaces any earlier pointer; null when the host goes away.
  void setReference(VLMHostInterface *host) { reference = host; }
  // Null while no host exists in this process.
  VLMHostInterface *getReference() const { return reference; }

private:
  ModloaderReference() = default;

  VLMHostInterface *reference = nullptr;
};
