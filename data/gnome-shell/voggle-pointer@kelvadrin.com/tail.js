
export default PointerService;
