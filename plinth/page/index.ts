// The page form of plinth: ticks and time templates, spans, byte data and its text forms, sizes.
export { time_units, max_tick, has_tick, say_tick, say_iso, say_date } from "./time";
export { tick_to_short, short_to_tick, parse_short } from "./short";
export { say_span, say_ago } from "./span";
export { Data, type DataSource } from "./data";
export { Bin } from "./bin";
export { size_units, is_count, say_size } from "./size";
