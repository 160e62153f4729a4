program MathAndTextRoutines;
uses SysUtils, Math, StrUtils;
var
  A: array of Double;
  S: string;
  Buf: array[0..3] of Char;
begin
  // rounding and powers
  WriteLn(RoundTo(1234.5678, 2):0:4, ' ', RoundTo(1234.5678, -2):0:4);
  WriteLn(SimpleRoundTo(2.345, -2):0:4, ' ', SimpleRoundTo(-2.345, -2):0:4, ' ', SimpleRoundTo(1250, 2):0:1);
  WriteLn(IntPower(2, 10):0:1, ' ', IntPower(2, -2):0:4, ' ', IntPower(-3, 3):0:1);
  WriteLn(Log10(1000):0:4, ' ', Log2(8):0:4, ' ', Hypot(3, 4):0:4);
  WriteLn(InRange(5, 1, 10), ' ', InRange(11, 1, 10), ' ', InRange(2.5, 2.5, 3.0));
  WriteLn(EnsureRange(15, 1, 10), ' ', EnsureRange(-3, 1, 10), ' ', EnsureRange(1.5, 0.0, 1.0):0:2);
  WriteLn(Sign(-7), ' ', Sign(0), ' ', Sign(3.5));
  WriteLn(IsZero(0.0), ' ', IsZero(1E-20), ' ', IsZero(0.001), ' ', IsZero(0.001, 0.01));
  WriteLn(SameValue(0.1 + 0.2, 0.3), ' ', SameValue(1.0, 1.1), ' ', SameValue(1.0, 1.05, 0.1));
  SetLength(A, 4);
  A[0] := 3; A[1] := -1.5; A[2] := 8; A[3] := 0.5;
  WriteLn(Sum(A):0:2, ' ', Mean(A):0:3, ' ', MaxValue(A):0:2, ' ', MinValue(A):0:2);
  WriteLn(Sum([1.0, 2.0]):0:1);

  // choosing and matching
  WriteLn(IfThen(True, 'yes', 'no'), ' ', IfThen(False, 'yes', 'no'), ' [', IfThen(False, 'yes'), ']');
  WriteLn(IfThen(2 > 1, 10, 20), ' ', IfThen(False, 1.5, 2.5):0:1);
  WriteLn(AnsiIndexStr('b', ['a', 'b', 'c']), ' ', AnsiIndexStr('B', ['a', 'b']), ' ', AnsiIndexText('B', ['a', 'b']));
  WriteLn(AnsiMatchStr('x', ['x', 'y']), ' ', AnsiMatchStr('X', ['x']), ' ', AnsiMatchText('X', ['x']));
  case AnsiIndexText('GET', ['post', 'get', 'put']) of
    0: WriteLn('post');
    1: WriteLn('get');
  else
    WriteLn('other');
  end;

  // quoting and splicing
  WriteLn(AnsiQuotedStr('say "hi"', '"'));
  WriteLn(AnsiQuotedStr('it''s', ''''));
  WriteLn(AnsiDequotedStr('"say ""hi"""', '"'));
  WriteLn(AnsiDequotedStr('not quoted', '"'));
  WriteLn(StuffString('abcdef', 2, 3, 'XY'));
  WriteLn(StuffString('abc', 4, 0, 'Z'));
  WriteLn(SameStr('a', 'a'), ' ', SameStr('a', 'A'));
  WriteLn(Concat('a', 'b', 'c'), ' ', Concat('one'));
  WriteLn(WrapText('short', 20));
  SetString(S, 'hello', 3);
  WriteLn(S);
  FillChar(Buf, SizeOf(Buf), 'z');
  WriteLn(Buf[0], Buf[3]);
  S := 'x' + sLineBreak + 'y';
  WriteLn(Length(S));
end.
