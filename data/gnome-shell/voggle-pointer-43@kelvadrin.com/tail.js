
function init() {
    return new PointerService();
}
