import { describe, expect, it } from "vitest";
import { commands } from "../../src/bindings";
import schema from "../../src/bridge/double/command-schema.json";
import { methodName } from "../../src/bridge/binding";
import { installDouble } from "./support";

type Method = (...args: unknown[]) => Promise<unknown>;
const methods = commands as unknown as Record<string, Method>;

// A value of the argument's kind, distinct per position so the keys can be told apart.
function sample(schemaNode: { type?: string; anyOf?: unknown[]; $ref?: string }, i: number): unknown {
  if (schemaNode.anyOf) return `text-${i}`;
  if (schemaNode.$ref) return (schema.$defs as Record<string, { enum?: string[] }>)[schemaNode.$ref.replace("#/$defs/", "")]?.enum?.[0];
  switch (schemaNode.type) {
    case "boolean":
      return i % 2 === 0;
    case "integer":
    case "number":
      return i + 1;
    case "array":
      return [`word-${i}`];
    default:
      return `text-${i}`;
  }
}

describe("bindings", () => {
  it("have one method per described command, in description order", () => {
    expect(Object.keys(commands)).toEqual(schema.commands.map((c) => methodName(c.name)));
    expect(methodName("get_windows_microphone_permission_status")).toBe("getWindowsMicrophonePermissionStatus");
    expect(methodName("start_tobrin_keys_recording")).toBe("startTobrinKeysRecording");
  });

  it("send the arguments positionally under their camelCase keys", async () => {
    for (const command of schema.commands) {
      const double = installDouble();
      double.setBody(command.name, () => null);
      const args = command.arguments.map((a, i) => sample(a.schema, i));
      expect(methods[methodName(command.name)].length, command.name).toBe(command.arguments.length);
      await methods[methodName(command.name)](...args);
      const sent = double.callsOf(command.name);
      expect(sent, command.name).toHaveLength(1);
      expect(sent[0].args).toEqual(Object.fromEntries(command.arguments.map((a, i) => [a.key, args[i]])));
    }
  });

  it("wrap fallible answers in an envelope, and pass a failed transport on as an exception", async () => {
    const fallible = schema.commands.find((c) => c.result.form === "fallible" && c.arguments.length === 0)!;
    const method = methods[methodName(fallible.name)];
    const double = installDouble();
    double.setBody(fallible.name, () => "answer");
    expect(await method()).toEqual({ status: "ok", data: "answer" });
    double.failNext(fallible.name, "It failed");
    expect(await method()).toEqual({ status: "error", error: "It failed" });
    double.breakNext(fallible.name, "gone");
    await expect(method()).rejects.toThrow("gone");
  });

  it("return the value of commands that cannot fail, and let a rejection through", async () => {
    const double = installDouble();
    expect(await commands.getAvailableTypingTools()).toEqual(["auto"]);
    double.failNext("get_available_typing_tools", "refused");
    await expect(commands.getAvailableTypingTools()).rejects.toBe("refused");
  });

  it("answer the bridge's own rejection for a missing argument as an error envelope", async () => {
    installDouble();
    const answer = await (methods.changePttSetting as Method)(undefined);
    expect(answer).toEqual({
      status: "error",
      error: "invalid args `enabled` for command `change_ptt_setting`: command change_ptt_setting missing required key enabled",
    });
  });
});
