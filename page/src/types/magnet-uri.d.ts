// The part of magnet-uri's answer the page reads; the package carries no types of its own.
declare module "magnet-uri" {
  export type MagnetParts = {
    name?: string | string[];
    infoHash?: string;
    infoHashV2?: string;
  };
  export function decode(uri: string): MagnetParts;
  const magnet: { decode: typeof decode };
  export default magnet;
}
