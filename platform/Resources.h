// Resources compiled into the program: dialog templates, icons and the version block, found by id.
#pragma once

#include <cstddef>

#include "WinDef.h"

enum class ControlClass { Button, Edit, ListBox, Static };

// One control of a dialog template; position and size in dialog units.
struct DialogItemResource {
  ControlClass controlClass;
  int id;
  const char* text;
  DWORD style;  // WS_CHILD, WS_VISIBLE and the class's own styles
  DWORD exStyle;
  short x;
  short y;
  short cx;
  short cy;
};

// A dialog template: the controls in template order, which is also the tab order.
struct DialogResource {
  UINT id;
  const char* caption;
  DWORD style;
  DWORD exStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD pointSize;  // with DS_SETFONT
  WORD weight;
  BYTE italic;
  BYTE charset;
  const char* typeface;
  const DialogItemResource* items;
  size_t itemCount;
};

// An icon group: the bytes of an .ico file with all its images.
struct IconResource {
  UINT id;
  const unsigned char* data;
  size_t size;
};

struct VersionResource {
  WORD fileVersion[4];
  WORD productVersion[4];
  const char* companyName;
  const char* fileDescription;
  const char* fileVersionText;
  const char* internalName;
  const char* legalCopyright;
  const char* originalFilename;
  const char* productName;
  const char* productVersionText;
};

struct ResourceModule {
  const DialogResource* dialogs;
  size_t dialogCount;
  const IconResource* icons;
  size_t iconCount;
  const VersionResource* version;  // may be null
};

// Adds a module whose resources are then found by id; the module must outlive the program's
// use of it. Later modules are searched first.
void AfxRegisterResources(const ResourceModule* module);

const DialogResource* AfxFindDialogResource(UINT id);
const IconResource* AfxFindIconResource(UINT id);
const VersionResource* AfxFindVersionResource();

// Registers a module while static objects are built, so that linking it in is enough.
struct AfxResourceRegistrar {
  explicit AfxResourceRegistrar(const ResourceModule* module) { AfxRegisterResources(module); }
};
