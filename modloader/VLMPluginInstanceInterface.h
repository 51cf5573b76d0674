#pragma once
// What every plug-in module implements once. A module is the shared library
// lib<Name>Module.so in the plugins folder beside the program's folder; it
// exports the C functions load<Name> and unload<Name>. The host calls
// load<Name> right after loading the library: it takes the host from
// ModloaderReference (and does nothing while that is null), creates its one
// instance and passes it to VLMHostInterface::registerPlugin. unload<Name>,
// called before the library is closed, frees the instance.
//
// Actions are numbered from 0; those below getNumActions() become menu and
// keyboard actions of the main window, higher ones are run by index only.

#include <string>

class VLMHostInterface;

class VLMPluginInstanceInterface {
public:
  // Called once by registerPlugin, before anything else; the module keeps the host.
  virtual void init(VLMHostInterface *host) = 0;
  // The module name, <Name>: the name other modules look it up by.
  virtual std::string getName() = 0;
  // The library's file name, without folder.
  virtual std::string getPackageName() = 0;
  virtual unsigned getNumActions() = 0;
  virtual std::string getActionName(unsigned index) = 0;
  virtual std::string getActionDescription(unsigned index) = 0;
  // getName() + "::" + the action name: the key of shortcut and modifier lists.
  virtual std::string getQualifiedActionName(unsigned index) = 0;
  virtual bool isActionEnabled(unsigned index) = 0;
  virtual bool isMenuAction(unsigned index) = 0;
  virtual bool isShortCutAction(unsigned index) = 0;
  virtual bool isCombinedAction(unsigned index) = 0;
  virtual bool performAction(unsigned index) = 0;

protected:
  ~VLMPluginInstanceInterface() = default;
};

// The entry points a module exports as extern "C" load<Name> and unload<Name>.
using PluginEntryFunction = void (*)();
