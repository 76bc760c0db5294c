// The host's commands, one row each with its arguments and its answer. It mirrors the host's table
// (host/run/commands.cpp; a host test compares the two), so a misspelt name or argument fails the
// page's type check instead of failing at run time.
import type { Access, DirEntry, FileStat } from "./disk";
import type { Bindings, Hairpin, Interface, NatPmp, Upnp } from "./net";
import type { Paths } from "./paths";
import type { Drained, EngineStatus, Launch, Opener, Output, Request } from "./records";

// No arguments: an object with any key is refused at build time.
export type None = Record<string, never>;

export type Commands = {
  menu_enable: { args: { menu: string; item: string; enabled: boolean }; result: null };
  lifecycle_exit: { args: None; result: null };
  process_open: { args: { target: string }; result: null };
  process_start: { args: { program: string; args: string[] }; result: null };
  process_output: { args: { program: string; args: string[] }; result: Output };
  process_run: { args: { program: string; args: string[] }; result: number };
  process_id: { args: None; result: number };
  dialog_save: { args: { start: string; name: string; kind: string; extensions: string[] }; result: string };
  dialog_open: { args: { folder: boolean; either: boolean; multiple: boolean; start: string; kind: string; extensions: string[] }; result: string[] };
  net_interfaces: { args: None; result: Interface[] };
  net_resolve: { args: { name: string }; result: string[] };
  net_stun: { args: { servers: string[]; family: number; port: number; seconds: number }; result: Bindings };
  net_local: { args: { toward: string }; result: string };
  net_stun_filtering: { args: { server: string; family: number; port: number; seconds: number }; result: Bindings };
  net_stun_hairpin: { args: { server: string; family: number; port: number; seconds: number }; result: Hairpin };
  net_natpmp: { args: { gateway: string; seconds: number }; result: NatPmp };
  net_upnp: { args: { seconds: number }; result: Upnp };
  net_get: { args: { url: string; limit: number; seconds: number; save?: string | null }; result: string };
  instance_take: { args: None; result: Drained<Request> };
  window_resize_drag: { args: { edge: string }; result: null };
  window_webview_version: { args: None; result: string };
  window_revealed: { args: None; result: null };
  paths_status: { args: None; result: Paths };
  lock_release: { args: { path: string }; result: null };
  lock_take: { args: { path: string }; result: string };
  login_launch: { args: None; result: Launch };
  login_status: { args: None; result: string };
  login_register: { args: None; result: null };
  login_unregister: { args: None; result: null };
  login_settings: { args: None; result: null };
  launch_opens: { args: { name: string }; result: string | null };
  launch_claim: { args: { name: string; app: string }; result: null };
  // Where a registry exists (Windows). On this platform each one fails with the same text.
  registry_get: { args: { root: string; key: string; name: string }; result: string | null };
  registry_get_binary: { args: { root: string; key: string; name: string }; result: number[] | null };
  registry_set: { args: { key: string; name: string; value: string }; result: boolean };
  registry_delete: { args: { key: string; name: string }; result: boolean };
  registry_delete_key: { args: { key: string }; result: boolean };
  registry_notify: { args: None; result: null };
  registry_opens: { args: { name: string }; result: Opener | null };
  log_stick: { args: { text: string }; result: null };
  log_line: { args: { text: string }; result: null };
  log_start: { args: { folder: string }; result: string };
  engine_take: { args: None; result: Drained<string> };
  engine_send: { args: { line: string }; result: null };
  engine_status: { args: None; result: EngineStatus };
  desktop_exit_hold: { args: { path: string; text: string }; result: null };
  disk_access: { args: { path: string }; result: Access };
  disk_space: { args: { path: string }; result: number };
  disk_rmtree: { args: { path: string }; result: null };
  disk_copy: { args: { source: string; destination: string }; result: null };
  disk_hide: { args: { path: string }; result: null };
  disk_mkdir: { args: { path: string }; result: null };
  disk_write: { args: { path: string; data: number[] }; result: null };
  disk_read: { args: { path: string }; result: ArrayBuffer };
  disk_stat: { args: { path: string }; result: FileStat };
  disk_readdir: { args: { path: string }; result: DirEntry[] };
};
