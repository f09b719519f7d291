/*
 * Opens a connection of its own, adds a master device pair named "vanishing", finds its pointer by
 * the name the server gives it, and sends one press and release through that pair's XTest device.
 * It then removes the pair and leaves its slaves floating. Requests on one connection are handled
 * in order, and the XSync calls wait for them before the lookup and before closing.
 */
#include "vanishing_keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace tobrin_keys::testing_x11 {

std::string type_on_vanishing_keyboard(const std::string& display, const char* keysym) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return "cannot open " + display;
  char name[] = "vanishing";
  XIAddMasterInfo add{XIAddMaster, name, True, True};
  XIChangeHierarchy(dpy, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
  // Without this sync the device query below could run before the new pair exists.
  XSync(dpy, False);
  int pointer = -1;
  int count = 0;
  if (XIDeviceInfo* info = XIQueryDevice(dpy, XIAllDevices, &count)) {
    for (int i = 0; i < count; ++i) {
      if (info[i].use == XIMasterPointer && std::strcmp(info[i].name, "vanishing pointer") == 0) pointer = info[i].deviceid;
    }
    XIFreeDeviceInfo(info);
  }
  std::string error;
  if (pointer < 0) {
    error = "the new keyboard did not appear";
  } else {
    // XTest sends through the XTest slave of the client pointer's pair.
    XISetClientPointer(dpy, None, pointer);
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XIRemoveMasterInfo remove{XIRemoveMaster, pointer, XIFloating, 0, 0};
    XIChangeHierarchy(dpy, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return error;
}

}  // namespace tobrin_keys::testing_x11
