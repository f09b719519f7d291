// The framework services the pages use, over the page API.
import { invoke, Service, type DialogArgs, type OsPlatform } from "./page-api";

export const appVersion = () => invoke<string>(Service.appVersion);
export const osPlatform = () => invoke<OsPlatform>(Service.osPlatform);
export const osLocale = () => invoke<string | null>(Service.osLocale);
export const ask = (args: DialogArgs) => invoke<boolean>(Service.dialogAsk, { ...args });
export const confirmDialog = (args: DialogArgs) => invoke<boolean>(Service.dialogConfirm, { ...args });
export const messageDialog = (args: DialogArgs) => invoke<null>(Service.dialogMessage, { ...args });
export const openUrl = (url: string) => invoke<null>(Service.openUrl, { url });

/** The bytes of one recording, by its path as `get_audio_file_path` answers it. */
export async function readRecording(path: string): Promise<Uint8Array> {
  const base64 = await invoke<string>(Service.readFile, { path });
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
