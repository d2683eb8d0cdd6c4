// The service both extensions are made of: owns com.kelvadrin.Voggle.Pointer on
// the session bus, says where the pointer is when asked (GetPosition) and as
// it moves (Moved), at most every 50 ms while it moves and once more when it
// comes to rest. Each version puts its own head before it and tail after it.

const BUS_NAME = 'com.kelvadrin.Voggle.Pointer';
const OBJECT_PATH = '/com/kelvadrin/Voggle/Pointer';
const INTERFACE = `<node>
  <interface name="com.kelvadrin.Voggle.Pointer">
    <method name="GetPosition">
      <arg type="i" name="x" direction="out"/>
      <arg type="i" name="y" direction="out"/>
    </method>
    <signal name="Moved">
      <arg type="i" name="x"/>
      <arg type="i" name="y"/>
    </signal>
  </interface>
</node>`;
const INTERVAL_MS = 50;

class PointerService extends Base {
    enable() {
        this._timer = 0;
        this._pending = false;
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        // Newer shells give the tracker through the backend only.
        this._tracker = global.backend?.get_cursor_tracker?.() ??
            Meta.CursorTracker.get_for_display(global.display);
        this._moved = this._tracker.connect('position-invalidated', () => this._onMoved());
    }

    disable() {
        this._tracker.disconnect(this._moved);
        if (this._timer)
            GLib.source_remove(this._timer);
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
        this._tracker = null;
    }

    GetPosition() {
        const [x, y] = global.get_pointer();
        return [x, y];
    }

    _send() {
        const [x, y] = global.get_pointer();
        this._object.emit_signal('Moved', new GLib.Variant('(ii)', [x, y]));
    }

    _onMoved() {
        if (this._timer) {
            this._pending = true;
            return;
        }
        this._send();
        this._timer = GLib.timeout_add(GLib.PRIORITY_DEFAULT, INTERVAL_MS, () => {
            if (this._pending) {
                this._pending = false;
                this._send();
                return GLib.SOURCE_CONTINUE;
            }
            this._timer = 0;
            return GLib.SOURCE_REMOVE;
        });
    }
}
