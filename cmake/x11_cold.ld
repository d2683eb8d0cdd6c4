/* Code that the eyes on plain X11 never run, gathered after the rest. The
   kernel maps 64 kB of a program's pages around each one it runs, so code
   of this kind spread among the rest is resident anyway; kept together, most
   of it never is. Only their .text: the templates they instantiate
   (.text._Z*) may be the copies the rest runs. */
SECTIONS
{
  .text.cold :
  {
    /* What Wayland compositors offer, the XWayland check and the libraries
       loaded for them: only where WAYLAND_DISPLAY is set. */
    *libvoggle_compositors.a:*(.text)
    *libvoggle_dynamic.a:*(.text)
    *libvoggle_x11.a:x11_xwayland.cpp.o(.text)
    /* Report boxes and drags: only when one comes. */
    *libvoggle_x11.a:x11_message_box.cpp.o(.text)
    *libvoggle_x11.a:x11_moves.cpp.o(.text)
    /* Throwing, catching and the terminate handler's demangler. */
    *libstdc++.a:cp-demangle.o(.text .text.*)
    *libstdc++.a:cow-string-inst.o(.text .text.*)
    *libstdc++.a:cow-stdexcept.o(.text .text.*)
    *libstdc++.a:cxx11-stdexcept.o(.text .text.*)
    *libstdc++.a:stdexcept.o(.text .text.*)
    *libstdc++.a:functexcept.o(.text .text.*)
    *libstdc++.a:eh_*.o(.text .text.unlikely)
    *libstdc++.a:vterminate.o(.text .text.*)
    *libstdc++.a:vmi_class_type_info.o(.text .text.*)
    *libstdc++.a:class_type_info.o(.text .text.*)
    *libstdc++.a:snprintf_lite.o(.text .text.*)
    *libstdc++.a:sso_string.o(.text .text.*)
    *libgcc_eh.a:*(.text .text.*)
    /* What the compiler itself found cold. */
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
  }
}
INSERT AFTER .text;
