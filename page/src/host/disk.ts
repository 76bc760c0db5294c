// The records of the host's disk commands, keys in the host's order.
export type FileStat = {
  is_file: boolean;
  is_dir: boolean;
  is_symlink: boolean;
  size: number;
  // Whole milliseconds since 1970; 0 when the system has no such time.
  atime: number;
  mtime: number;
  // Birth time, not the inode change time.
  ctime: number;
  device: number;
};

export type Access = { read: boolean; write: boolean; execute: boolean };

export type DirEntry = {
  name: string;
  is_file: boolean;
  is_dir: boolean;
  is_symlink: boolean;
  size: number;
};
