// Records the host's services answer, with their keys in the host's order.

// What a poll takes from one of the host's bounded queues: everything waiting, oldest first, and
// how many were lost since the previous take.
export type Drained<T> = { items: T[]; dropped: number };

// One arrival of files or links: the copy's own launch arguments, or what reached it later.
export type Request = { from: "launch" | "open"; args: string[] };

export type EngineStatus = {
  path: string;
  running: boolean;
  pid: number;
  exit: string;
  trouble: string;
  stderr: string[];
};

export type Output = { code: number; out: string; err: string };

// How this process was started: `login` when the session started it at login, and the argument a
// login entry passes to say so.
export type Launch = { login: boolean; argument: string };

// The program that opens a kind of file or link: its name and the executable's path.
export type Opener = { program: string; executable: string };
