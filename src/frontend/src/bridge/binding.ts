import { commands } from "../bindings";

type Method = (...args: never[]) => Promise<unknown>;

/**
 * A binding method by name. The stores name their commands in tables (the
 * setting → command mapping), so they reach the methods by name too; a name
 * the bindings lack fails the call like a bridge that cannot be reached.
 */
export function binding<R>(method: string): (...args: unknown[]) => Promise<R> {
  const found = (commands as unknown as Record<string, Method | undefined>)[method];
  if (!found) return () => Promise.reject(new Error(`No binding named ${method}`));
  return found as unknown as (...args: unknown[]) => Promise<R>;
}

/** The snake_case command name as its binding method is named. */
export function methodName(command: string): string {
  return command.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());
}
