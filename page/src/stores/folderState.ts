// What a download folder is to this copy: missing, in trouble, or what the folder lock says
// ("held", "busy", or trouble). Asking makes the folder's hidden .tolvane subfolder if it has none,
// since the lock lives there.
import { invoke } from "../host/invoke";
import { failureText } from "../host/outcome";

// A failure of lock_take itself is not caught: it ends whatever asked.
export async function folder_state(path: string): Promise<string> {
  try {
    const stat = await invoke("disk_stat", { path });
    if (!stat.is_dir && !stat.is_symlink) return "trouble: this is a file, not a folder";
  } catch {
    return "missing";
  }
  const separator = path.includes("\\") ? "\\" : "/";
  const subfolder = path + separator + ".tolvane";
  try {
    await invoke("disk_stat", { path: subfolder }).catch(() => invoke("disk_mkdir", { path: subfolder }));
    await invoke("disk_hide", { path: subfolder });
  } catch (failure) {
    return `trouble: could not make .tolvane, ${failureText(failure)}`;
  }
  return invoke("lock_take", { path: subfolder + separator + "tolvane.lock" });
}
