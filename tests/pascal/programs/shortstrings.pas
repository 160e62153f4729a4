program ShortStrings;
{ string[N] keeps at most N characters of whatever is stored in it. }
uses SysUtils;
type
  TCode = string[4];
  TItem = record
    Code: TCode;
    Name: string[8];
  end;
const
  Short: string[3] = 'abcdef';
var
  s: string[5];
  t: string;
  c: TCode;
  item: TItem;
  codes: array[1..2] of TCode;

function MakeCode(const S: string): TCode;
begin
  Result := S + '-suffix';
end;

procedure Show(Code: TCode);
begin
  WriteLn('param ', Code, ' ', Length(Code));
end;

begin
  s := 'abcdefgh';
  WriteLn(s, ' ', Length(s));
  s := 'xy';
  s := s + 'zzzzzz';
  WriteLn(s);
  t := 'long text here';
  s := t;
  c := s;
  WriteLn(s, ' ', c, ' ', Short);
  s := 'q';
  s := s + IntToStr(123456);
  WriteLn(s);
  item.Code := 'ABCDEFG';
  item.Name := 'a rather long name';
  codes[2] := 'wxyz12';
  WriteLn(item.Code, ' ', item.Name, ' ', codes[2]);
  WriteLn(MakeCode('ab'));
  Show('123456789');
  s := 'é';
  WriteLn(Length(s));
end.
